/*
 * Turns the analyser's linear input level and peak into a segmented column. Each timer tick
 * converts both to meter decibels, moves the shown level (instant rise, limited fall) and re-arms
 * or counts down the hot and clip hold counters. Paint only reads levelDb, hotHold and clipHold.
 */
#include "InputMeter.h"

#include "MeterScale.h"
#include "engine/ModulatorAnalyzer.h"
#include "processor/OrvaneAudioProcessor.h"

InputMeter::InputMeter (OrvaneAudioProcessor& p) : processor (p)
{
    setInterceptsMouseClicks (false, false);
    startTimer (intervalMs);
}

InputMeter::~InputMeter() = default;

void InputMeter::timerCallback()
{
    const auto& analyzer = processor.getAnalyzer();
    update (analyzer.getInputLevel(), analyzer.getInputPeak());
}

void InputMeter::update (float inputLevel, float inputPeak)
{
    const auto level = meterDb (inputLevel);
    const auto peak = meterDb (inputPeak);

    // From -10 dB with a new reading of -40 dB, the bar shows -11.5, then -13 and so on, reaching
    // -40 after 20 ticks.
    levelDb = level > levelDb ? level : juce::jmax (levelDb - fallPerTick, level);

    // A clip re-arms both counters, so the hot lamp is lit whenever the clip lamp is.
    if (peak >= -0.1f)
        clipHold = hotHold = holdTicks;
    else if (peak >= -3.0f)
        hotHold = holdTicks;

    // A lamp stays lit for holdTicks - 1 ticks after its last trigger.
    if (hotHold > 0)
        --hotHold;

    if (clipHold > 0)
        --clipHold;

    repaint();
}

int InputMeter::litSegments (float db) noexcept
{
    // Maps -48..0 dB onto 0..1 and rounds up, so any level above a segment's floor lights it: -20
    // dB gives 28/48 × 12 = 7 segments.
    return (int) std::ceil (12.0f * juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f));
}

void InputMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff101014));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);

    const auto lit = litSegments (levelDb);
    const auto column = juce::jmax (h - 6.0f, 0.0f);
    const auto pitch = column / (float) segments;
    const auto segmentWidth = juce::jmax (w - 6.0f, 0.0f);
    const auto segmentHeight = juce::jmax (pitch - 1.5f, 1.0f);

    for (int i = 0; i < segments; ++i)
    {
        juce::uint32 colour;

        // Segments 0 to 9 are green and 10 to 11 amber, lit from the level. Segment 12 is the hot
        // lamp and 13 the clip lamp, each lit from its hold counter.
        if (i < 10)
            colour = i < lit ? 0xff4cc24c : 0xff16301a;
        else if (i < 12)
            colour = i < lit ? 0xffe0b020 : 0xff3a3016;
        else
            colour = (i == 12 ? hotHold : clipHold) > 0 ? 0xffe8402a : 0xff3a1512;

        g.setColour (juce::Colour (colour));
        // Segments are drawn from the bottom up: segment i's top is i + 1 pitches above the
        // column's bottom, inside a 3 px margin.
        g.fillRoundedRectangle (3.0f, column + 3.0f - (float) (i + 1) * pitch, segmentWidth, segmentHeight, 1.0f);
    }
}

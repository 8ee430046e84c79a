/*
 * Draws the band meter. A timer repaints the component, and each paint reads the analyser's
 * published band count and levels through the processor, maps each level onto 0 to 1 over -60 to 0
 * dB, and draws a bar and a peak line. peakHold keeps its values between paints, so the peak falls
 * per paint, not per unit of time.
 */
#include "BandDisplay.h"

#include "MeterScale.h"
#include "engine/ModulatorAnalyzer.h"
#include "processor/OrvaneAudioProcessor.h"

BandDisplay::BandDisplay (OrvaneAudioProcessor& p) : processor (p)
{
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    startTimer (intervalMs);
}

BandDisplay::~BandDisplay() = default;

// Example: a width of 302 with 10 bands gives an inner width of 300, a pitch of (300 - 6) / 10 =
// 29.4, a bar width of 28.4 and a first bar at x 4.5. Zero bands give a pitch of 0 and a width of
// 1.
BandDisplay::BarLayout BandDisplay::barLayout (int displayWidth, int numBands) noexcept
{
    const auto inner = (float) juce::jmax (displayWidth - 2, 0);
    const auto pitch = numBands > 0 ? juce::jmax (inner - 6.0f, 0.0f) / (float) numBands : 0.0f;
    return { 4.5f, pitch, juce::jmax (pitch - 1.0f, 1.0f) };
}

float BandDisplay::getPeakHold (int band) const noexcept
{
    return band >= 0 && band < maxBands ? peakHold[(size_t) band] : 0.0f;
}

void BandDisplay::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto innerWidth = (float) juce::jmax (w - 2, 0), innerHeight = (float) juce::jmax (h - 2, 0);
    const juce::Rectangle<float> frame (1.0f, 1.0f, innerWidth, innerHeight);
    g.setColour (juce::Colour (0xff11161c));
    g.fillRoundedRectangle (frame, 3.0f);
    g.setColour (juce::Colour (0xff2a3a40));
    g.drawRoundedRectangle (frame, 3.0f, 1.0f);

    const auto& analyzer = processor.getAnalyzer();
    // Band counts above maxBands are capped, so peakHold is never indexed past its 64 entries.
    const auto n = juce::jmin (analyzer.getPublishedNumBands(), maxBands);

    if (n <= 0)
    {
        g.setColour (juce::Colour (0xff808080));
        g.setFont (juce::Font (13.0f));
        g.drawText ("no analyzer loaded", 0, 0, w, h, juce::Justification::centred, true);
        return;
    }

    const auto range = juce::jmax (innerHeight - 6.0f, 0.0f);
    const auto base = range + 4.0f;
    const auto layout = barLayout (w, n);
    const juce::Colour barColour (0xff35c2a8);
    const juce::Colour peakColour (0xb2e8f4f0);

    for (int i = 0; i < n; ++i)
    {
        // The level in dB plus 60, over 60, kept within 0 to 1: -30 dB gives 0.5, and -60 dB or
        // less gives 0.
        const auto u = juce::jlimit (0.0f, 1.0f, (meterDb (analyzer.getPublishedBandLevel (i)) + 60.0f) / 60.0f);
        auto& peak = peakHold[(size_t) i];
        // The peak jumps straight up to a higher level; otherwise it drops 0.025 per paint, so it
        // takes 40 paints (about 1.3 s at 33 ms) to fall from the top.
        peak = juce::jmax (peak - peakFallPerPaint, u);

        const auto x = layout.left + (float) i * layout.pitch;
        // Opacity rises from 0.25 at silence to 1.0 at full scale.
        g.setColour (barColour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * (0.75f * u + 0.25f))));
        g.fillRect (x, base - u * range, layout.width, u * range);
        g.setColour (peakColour);
        g.fillRect (x, base - range * peak, layout.width, 1.5f);
    }
}

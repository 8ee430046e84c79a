/*
 * Polls the processor's no-input flag on a timer and draws a lamp with a label. The flag is cached
 * in noInputShown, so a repaint happens only when it flips, and paint reads only the cached value.
 * Because the cache starts as true, the first tick that sees input causes a repaint.
 */
#include "InputLight.h"

#include "processor/OrvaneAudioProcessor.h"

InputLight::InputLight (OrvaneAudioProcessor& p) : processor (p)
{
    setInterceptsMouseClicks (false, false);
    startTimer (intervalMs);
}

InputLight::~InputLight() = default;

void InputLight::timerCallback()
{
    const bool noInput = processor.hasNoInput();

    // When the state is unchanged the repaint is skipped, so a steady lamp costs one flag read per
    // tick.
    if (noInput == noInputShown)
        return;

    noInputShown = noInput;
    repaint();
}

void InputLight::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The lamp is at most 7 px and leaves a pixel above and below: a 20 px tall light gets 7, and
    // a 6 px one gets 4.
    const auto lampSize = (float) juce::jmin (h - 2, 7);
    const auto lampTop = ((float) h - lampSize) * 0.5f;
    const juce::Rectangle<float> lamp (1.0f, lampTop, lampSize, lampSize);
    const juce::Colour red (0xffe0413a);

    if (noInputShown)
    {
        g.setColour (red);
        g.fillEllipse (lamp);
        // The glow is 4 px larger than the lamp and starts 2 px left of and above it, so it sits
        // centred on the lamp.
        const auto glow = juce::jmax (lampSize + 4.0f, 0.0f);
        g.setColour (red.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (-1.0f, lampTop - 2.0f, glow, glow);
    }
    else
    {
        g.setColour (juce::Colour (0xff2e8f4a).withAlpha ((juce::uint8) 0xb2));
        g.fillEllipse (lamp);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 128));
    g.drawEllipse (lamp, 0.8f);

    g.setColour (noInputShown ? red : juce::Colour (0xff3a3a3a));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    // The text starts 5 px past the lamp size: a 7 px lamp spans x 1 to 8, and the text starts at
    // 12.
    const auto textLeft = (int) lampSize + 5;
    g.drawText (noInputShown ? "No input" : "Input", textLeft, 0, w - textLeft, h, juce::Justification::centredLeft, false);
}

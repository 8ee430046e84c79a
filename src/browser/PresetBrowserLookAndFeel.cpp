/*
 * Overrides two LookAndFeel_V4 hooks: button text is sized from the button's height, and the
 * tree's open/close box is drawn as a stroked chevron.
 */
#include "browser/PresetBrowserLookAndFeel.h"

#include "browser/PresetBrowserColours.h"

juce::Font PresetBrowserLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Sixty percent of the height, capped at 13: a 20-pixel button gets 12, a 30-pixel one 13.
    return juce::Font (juce::jmin (13.0f, (float) buttonHeight * 0.6f));
}

void PresetBrowserLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                         juce::Colour, bool isOpen, bool isMouseOver)
{
    const auto centre = area.getCentre();
    const float half = 3.0f;
    juce::Path chevron;

    // Open draws a V pointing down and closed a chevron pointing right; the background colour
    // passed in is not used.
    if (isOpen)
    {
        chevron.startNewSubPath (centre.x - half, centre.y - half * 0.5f);
        chevron.lineTo (centre.x, centre.y + half * 0.5f);
        chevron.lineTo (centre.x + half, centre.y - half * 0.5f);
    }
    else
    {
        chevron.startNewSubPath (centre.x - half * 0.5f, centre.y - half);
        chevron.lineTo (centre.x + half * 0.5f, centre.y);
        chevron.lineTo (centre.x - half * 0.5f, centre.y + half);
    }

    g.setColour (PresetBrowserColours::writableBank.withAlpha (isMouseOver ? 0.95f : 0.55f));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

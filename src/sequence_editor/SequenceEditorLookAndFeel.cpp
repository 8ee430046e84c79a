/*
 * Gives the sequence editor its dark look. The constructor sets a colour scheme and per-control
 * colours. The text-button font shrinks so a label fits the room the stock drawing leaves. Combo
 * boxes draw a rounded body and a chevron in a right-hand zone `arrowWidth` wide, and
 * positionComboBoxText keeps the text label clear of that same zone.
 */
#include "SequenceEditorLookAndFeel.h"

#include "SequenceEditorColours.h"

namespace colours = SequenceEditorColours;

SequenceEditorLookAndFeel::SequenceEditorLookAndFeel()
{
    // The widget and text colours feed both the scheme and the per-control colours below, so
    // buttons, combo backgrounds and arrows match the scheme.
    const juce::Colour widget (0xff26313a), text (0xffe4ebee);
    setColourScheme ({ colours::background, widget, colours::strip, colours::outline, text, colours::active,
                       juce::Colours::white, colours::active, text });

    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff4a5d66));
    setColour (juce::ScrollBar::backgroundColourId, colours::strip);
    setColour (juce::TextButton::buttonColourId, widget);
    setColour (juce::ComboBox::backgroundColourId, widget);
    setColour (juce::ComboBox::outlineColourId, colours::outline);
    setColour (juce::ComboBox::arrowColourId, text);
    setColour (juce::TooltipWindow::backgroundColourId, colours::strip);
    setColour (juce::TooltipWindow::outlineColourId, colours::outline);
}

juce::Font SequenceEditorLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The stock drawing squeezes a text to 70 % of its width before it cuts it short; at the
    // window's narrowest the command row needs a little more, so the font gives way first.
    // The room is what the stock drawing leaves between its corner indents.
    juce::Font font (juce::jmin (15.0f, (float) buttonHeight * 0.6f));
    // Example: a button 60 wide and 24 high starts at 14.4; indent is min(9, 2 + 24 / 4 = 8) = 8,
    // so room is 60 - 16 - 2 = 42.
    const auto indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f),
                                    2 + juce::jmin (button.getHeight(), button.getWidth()) / 4);
    const auto room = (float) (button.getWidth() - 2 * indent - 2);
    const auto needed = font.getStringWidthFloat (button.getButtonText()) * 0.68f;

    // A text 70 wide needs 47.6 > 42, so the height becomes 14.4 × 42 / 47.6 ≈ 12.7. It never goes
    // below 10, and a button with no room keeps its font.
    if (needed > room && room > 0.0f)
        font.setHeight (juce::jmax (10.0f, font.getHeight() * room / needed));

    return font;
}

juce::Font SequenceEditorLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return { juce::jmin (14.0f, (float) box.getHeight() * 0.6f) };
}

void SequenceEditorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBorderSize ({ 1, 5, 1, 2 });
    // The label stops short of the arrow zone, and its width is clamped at zero for boxes narrower
    // than the arrow.
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - arrowWidth - 4), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void SequenceEditorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                              juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<int> (0, 0, width, height).toFloat();
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    // The arrow zone sits 3 px in from the right edge, inside the strip that positionComboBoxText
    // leaves free.
    const auto zone = juce::Rectangle<float> ((float) (width - arrowWidth - 3), 0.0f, (float) arrowWidth, (float) height);
    juce::Path arrow;
    arrow.startNewSubPath (zone.getX() + 3.0f, zone.getCentreY() - 2.0f);
    arrow.lineTo (zone.getCentreX(), zone.getCentreY() + 2.5f);
    arrow.lineTo (zone.getRight() - 3.0f, zone.getCentreY() - 2.0f);

    // A disabled box dims its arrow to 0.2 alpha.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (1.6f));
}

/*
 * Skins the editor's widgets from the image table. Each override checks by dynamic_cast that the
 * component is one of the editor's widget types and otherwise hands off to LookAndFeel_V4. A
 * missing strip draws nothing for toggles and pickers and falls back to stock drawing for sliders.
 * Popup items are drawn as the image named by their text. getSliderLayout insets vertical sliders
 * by half a frame plus 3 pixels, which drawLinearSlider relies on to centre the cap.
 */
#include "WidgetLookAndFeel.h"

#include "BtnWidget.h"
#include "ImageTable.h"
#include "ParamRef.h"
#include "WaveformWidget.h"
#include "Widget.h"

namespace
{
const FilmStrip* stripAt (int index)
{
    const auto& table = imageTable();
    // Any index outside the image table, negative included, gives null.
    return index >= 0 && index < (int) table.size() ? &table[(size_t) index] : nullptr;
}

bool isVerticalStyle (juce::Slider::SliderStyle style)
{
    // Only these styles get the vertical insets in getSliderLayout.
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
        || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
}
} // namespace

void WidgetLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    auto* widget = dynamic_cast<BtnWidget*> (&button);

    if (widget == nullptr)
    {
        juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
        return;
    }

    if (const auto* strip = stripAt (widget->getStripIndex()))
        strip->drawFrame (g, widget->currentFrame(), { strip->frameWidth, strip->frameHeight });

    // applyLinks runs after each paint of a BtnWidget, even when its strip is missing.
    widget->applyLinks();
}

void WidgetLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                      int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    auto* picker = dynamic_cast<WaveformWidget*> (&box);

    if (picker == nullptr)
    {
        juce::LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
        return;
    }

    const auto frame = box.getSelectedItemIndex();
    const auto* strip = stripAt (picker->getStripIndex());

    // With nothing selected (index -1) or no strip, nothing is drawn, not even a box.
    if (frame < 0 || strip == nullptr)
        return;

    if (isDimmed (box))
        g.setOpacity (dimmedOpacity);

    strip->drawFrame (g, frame, { strip->frameWidth, strip->frameHeight });
}

void WidgetLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (dynamic_cast<WaveformWidget*> (&box) == nullptr)
    {
        juce::LookAndFeel_V4::positionComboBoxText (box, label);
        return;
    }

    // The text label is hidden so only the picture shows.
    label.setVisible (false);
}

void WidgetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                 text, shortcutKeyText, icon, textColour);
        return;
    }

    int frame = 0;
    // imageForKey reads the item text as an image key and sets frame through its reference.
    const auto& strip = imageForKey (text, frame);

    // Rows alternate between two dark shades by frame parity, with a third colour for the
    // highlighted row. The 4-pixel inset below matches the 8 pixels added in
    // getIdealPopupMenuItemSize.
    g.setColour (juce::Colour (isHighlighted ? 0xff22233du : (frame % 2 != 0 ? 0xff242424u : 0xff1b1b1bu)));
    g.fillRect (area);
    strip.drawFrame (g, frame, { area.getX() + 4, area.getY() + 4, strip.frameWidth, strip.frameHeight });
}

void WidgetLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }

    int frame = 0;
    const auto& strip = imageForKey (text, frame);
    // This leaves 4 pixels of margin on each side of the frame.
    idealWidth = strip.frameWidth + 8;
    idealHeight = strip.frameHeight + 8;
}

void WidgetLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    auto* widget = dynamic_cast<Widget*> (&slider);
    const auto* strip = widget != nullptr ? stripAt (widget->getStripIndex()) : nullptr;

    if (strip == nullptr)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The layout leaves frameHeight / 2 + 3 pixels above and below the slider area, so this
    // puts the cap's centre on the value's position.
    const auto top = (int) ((float) y + sliderPos - (float) strip->frameHeight - 3.0f);
    // With frameHeight 20, the layout puts y at 13, so sliderPos 50 gives top = 13 + 50 - 20 - 3 =
    // 40 and the cap spans 40..60. Frame 0 is always drawn; only its position changes.
    strip->drawFrame (g, 0, { x, top, width, strip->frameHeight });
}

int WidgetLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return 0;
}

void WidgetLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto* widget = dynamic_cast<Widget*> (&slider);
    const auto* strip = widget != nullptr ? stripAt (widget->getStripIndex()) : nullptr;

    if (strip == nullptr)
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    // Maps the position 0..1 onto the strip's frames: 64 frames at sliderPos 0.25 gives roundToInt
    // (15.75) = 16.
    const auto frame = juce::roundToInt ((float) (strip->frameCount - 1) * sliderPos);

    if (isDimmed (slider))
        g.setOpacity (dimmedOpacity);

    // Unlike toggles and pickers, a knob's frame is drawn into the slider's full box rather than a
    // frame-sized one.
    strip->drawFrame (g, frame, { x, y, width, height });
}

juce::Slider::SliderLayout WidgetLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = slider.getLocalBounds();
    // Both areas start as the whole component; only vertical styles are inset.
    layout.sliderBounds = slider.getLocalBounds();

    if (isVerticalStyle (slider.getSliderStyle()))
    {
        const auto* widget = dynamic_cast<Widget*> (&slider);
        const auto* strip = widget != nullptr ? stripAt (widget->getStripIndex()) : nullptr;
        // frameHeight 20 gives a margin of 13, so a 100-pixel slider has its travel at y 13 with
        // height 74. jmax stops a short slider's height going negative. Without a strip the margin
        // is 3.
        const auto margin = (strip != nullptr ? strip->frameHeight / 2 : 0) + 3;
        layout.sliderBounds = { 0, margin, slider.getWidth(), juce::jmax (0, slider.getHeight() - 2 * margin) };
    }

    return layout;
}

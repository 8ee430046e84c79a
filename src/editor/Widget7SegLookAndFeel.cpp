/*
 * Converts a Widget7Seg's value into digit-strip frames and draws them in a row. Other sliders, or
 * a strip index past the image table, get the stock rotary drawing.
 */
#include "Widget7SegLookAndFeel.h"

#include "ImageTable.h"
#include "SkinImages.h"
#include "Widget7Seg.h"

std::vector<int> Widget7SegLookAndFeel::glyphsFor (double value, int digits)
{
    std::vector<int> glyphs ((size_t) juce::jmax (0, digits), SkinImage::blankGlyph);
    // Clamping to plus or minus 1e15 keeps the int64 cast in range; the fraction is dropped toward
    // zero.
    const auto truncated = (juce::int64) juce::jlimit (-1.0e15, 1.0e15, value);
    auto remaining = truncated < 0 ? -truncated : truncated;

    // Fills from right to left. Once the digits run out, the rightmost position gets 0, or else
    // the next position gets a minus for negatives (blank otherwise), and remaining = -1 leaves
    // the rest blank. For example, -42 on 4 digits gives blank, minus, 4, 2, and 12345 on 3 digits
    // gives 3, 4, 5.
    for (int i = digits - 1; i >= 0; --i)
    {
        int glyph = SkinImage::blankGlyph;

        if (remaining > 0)
        {
            glyph = (int) (remaining % 10);
            remaining /= 10;
        }
        else if (remaining == 0)
        {
            if (i == digits - 1)
                glyph = 0;
            else
                glyph = truncated > 0 ? SkinImage::blankGlyph : SkinImage::minusGlyph;

            remaining = -1;
        }

        glyphs[(size_t) i] = glyph;
    }

    return glyphs;
}

void Widget7SegLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto* display = dynamic_cast<Widget7Seg*> (&slider);
    const auto& table = imageTable();

    if (display == nullptr || display->getStripIndex() >= (int) table.size())
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto& strip = table[(size_t) display->getStripIndex()];
    const auto glyphs = glyphsFor (slider.getValue(), display->getDigits());

    for (size_t i = 0; i < glyphs.size(); ++i)
        strip.drawFrame (g, glyphs[i], { x + (int) i * strip.frameWidth, y, strip.frameWidth, height });
}

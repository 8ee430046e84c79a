/*
 * Draws a name box, previous and next button frames and an optional "P" button side by side, and
 * turns mouse presses into the matching callbacks. setText checks whether the name fits in the box
 * less its margin; if it does not, a timer drives stepMarquee, which advances a phase and derives
 * a pixel offset that paint uses to slide the clipped name. mouseDown records the pressed zone so
 * the pressed frame is drawn, and mouseUp fires a callback only when the release lands in that
 * same zone.
 */
#include "SampleBrowserWidget.h"

#include "ImageTable.h"
#include "SkinFont.h"

namespace
{
// The space the name box keeps around its text before the name starts to glide.
constexpr int textMargin = 24;

// Bounds-checked lookup in the shared image table: an index outside it, such as -1, gives null,
// and every caller then skips drawing.
const FilmStrip* stripAt (int index)
{
    const auto& table = imageTable();
    return index >= 0 && index < (int) table.size() ? &table[(size_t) index] : nullptr;
}

float widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

SampleBrowserWidget::SampleBrowserWidget (int background, int prev, int next, int nameW, int nameH, int button,
                                          int fontH, bool withPButton)
    : backgroundStrip (background), prevStrip (prev), nextStrip (next), nameWidth (nameW), nameHeight (nameH),
      buttonSize (button), fontHeight (fontH), hasPButton (withPButton)
{
    // The width is the name box plus, for each button, a 4-pixel gap and the button itself: with
    // nameWidth 100 and buttonSize 20, two buttons give 100 + 2 * 24 = 148 and three give 172. The
    // height covers the taller of the box and the buttons.
    setSize (nameWidth + (hasPButton ? 3 : 2) * (buttonSize + 4), juce::jmax (nameHeight, buttonSize));
    setPaintingIsUnclipped (true);
}

SampleBrowserWidget::~SampleBrowserWidget() = default;

float SampleBrowserWidget::textWidth() const
{
    return widthOf (makeSkinFont ((float) fontHeight), text);
}

void SampleBrowserWidget::setText (const juce::String& newText)
{
    text = newText;
    // A new name restarts the glide from its left end.
    marqueePhase = 0.0f;
    marqueeOffset = 0.0f;

    // Scrolling is needed only when the text is wider than the box less textMargin; otherwise any
    // running timer is stopped.
    if (textWidth() > (float) (nameWidth - textMargin))
        startTimer (marqueeIntervalMs);
    else
        stopTimer();

    repaint();
}

void SampleBrowserWidget::stepMarquee()
{
    // The overflow is measured again on each tick, so a name that now fits stops the timer and
    // returns to rest.
    const auto overflow = textWidth() - (float) (nameWidth - textMargin);

    if (overflow <= 0.0f)
    {
        stopTimer();
        marqueeOffset = 0.0f;
    }
    else
    {
        // Out and back once every 300 ticks, easing at both ends.
        marqueePhase += 1.0f / 300.0f;

        if (marqueePhase >= 1.0f)
            marqueePhase -= 1.0f;

        // The offset follows a raised cosine from 0 up to the overflow and back. At phase 0.25 it
        // is half the overflow, and at 0.5 it is the full overflow. At 30 ms per step, one cycle
        // takes 9 seconds.
        marqueeOffset = (1.0f - std::cos (juce::MathConstants<float>::twoPi * marqueePhase)) * overflow * 0.5f;
    }

    repaint();
}

juce::Rectangle<int> SampleBrowserWidget::buttonArea (int index) const noexcept
{
    // The buttons sit to the right of the name box, 4 pixels apart, all aligned to the top.
    return { nameWidth + 4 + index * (buttonSize + 4), 0, buttonSize, buttonSize };
}

SampleBrowserWidget::Zone SampleBrowserWidget::zoneAt (juce::Point<int> p) const noexcept
{
    // The name box is tested against its own height, which may differ from the buttons'. The P
    // zone is reported only when that button exists.
    if (p.x >= 0 && p.x < nameWidth && p.y >= 0 && p.y < nameHeight)
        return nameZone;

    if (buttonArea (0).contains (p))
        return prevZone;

    if (buttonArea (1).contains (p))
        return nextZone;

    if (hasPButton && buttonArea (2).contains (p))
        return pZone;

    return noZone;
}

void SampleBrowserWidget::mouseDown (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.getPosition());

    // A right-click on the name is ignored and leaves any earlier press as it was.
    if (e.mods.isRightButtonDown() && zone == nameZone)
        return;

    pressedZone = zone;
    repaint();
}

void SampleBrowserWidget::mouseUp (const juce::MouseEvent& e)
{
    // The pressed state is cleared and repainted before the callback runs, so the button is drawn
    // up even if the callback opens a dialog or changes the text.
    const auto zone = pressedZone;
    pressedZone = noZone;
    repaint();

    if (zone == noZone || zoneAt (e.getPosition()) != zone)
        return;

    // The table is indexed by Zone value, so its order must match the enum. noZone returns above,
    // so its null entry is never dereferenced, and an empty function is skipped.
    const std::function<void()>* actions[] = { nullptr, &onNameClick, &onPrev, &onNext, &onPButton };

    if (auto& action = *actions[zone])
        action();
}

void SampleBrowserWidget::paint (juce::Graphics& g)
{
    if (const auto* box = stripAt (backgroundStrip); box != nullptr && box->image.isValid())
        g.drawImage (box->image, 0, 0, nameWidth, nameHeight, 0, 0, box->image.getWidth(), box->image.getHeight());

    const auto font = makeSkinFont ((float) fontHeight);
    const auto w = widthOf (font, text);
    g.setFont (font);
    g.setColour (juce::Colour (0xffe05818));

    // This is the same fit test as in setText. A name that fits is drawn still with a 7-pixel
    // inset. A longer one is drawn at its full width, shifted left by the marquee offset and
    // clipped to the box less 2 pixels on each side.
    if (w <= (float) (nameWidth - textMargin))
    {
        g.drawFittedText (text, 7, 0, nameWidth - 14, nameHeight, juce::Justification::centredLeft, 1);
    }
    else
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (2, 0, nameWidth - 4, nameHeight);
        g.drawText (text, 12 - (int) marqueeOffset, 0, (int) w + 10, nameHeight, juce::Justification::centredLeft, false);
    }

    const auto drawButton = [&] (int strip, int index, bool pressed)
    {
        // Frame 1 is drawn while the button is pressed and frame 0 otherwise; a missing strip
        // draws nothing.
        if (const auto* s = stripAt (strip))
            s->drawFrame (g, pressed ? 1 : 0, buttonArea (index));
    };

    drawButton (prevStrip, 0, pressedZone == prevZone);
    drawButton (nextStrip, 1, pressedZone == nextZone);

    if (hasPButton)
    {
        const auto area = buttonArea (2);
        const bool pressed = pressedZone == pZone;
        // The P button has no image strip; it is filled from colours and drawn lighter while
        // pressed.
        g.setColour (juce::Colour (pressed ? 0xff3a5070u : 0xff1e3048u));
        g.fillRect (area);
        g.setColour (juce::Colour (0xff506880));
        g.drawRect (area, 1);
        g.setFont (makeSkinFont ((float) (fontHeight - 1)));
        g.setColour (pressed ? juce::Colours::white : juce::Colour (0xffb8d0f0));
        g.drawText ("P", area, juce::Justification::centred, false);
    }
}

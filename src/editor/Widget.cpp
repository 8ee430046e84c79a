/*
 * Stores a slider's strip and travel and, for faders, limits clicks to the rectangle given by
 * setHitArea.
 */
#include "Widget.h"

Widget::Widget (int strip, int travelPixels) : stripIndex (strip), travel (travelPixels) {}

Widget::~Widget() = default;

bool Widget::hitTest (int x, int y)
{
    if (! juce::Slider::hitTest (x, y))
        return false;

    // Edges are exclusive: hitLeft 10 with hitRight 20 accepts x 11..19 only. Until setHitArea is
    // called, a fader takes no clicks.
    return travel == 0 || (hitLeft < x && x < hitRight && hitTop < y && y < hitBottom);
}

void Widget::setHitArea (int left, int right, int top, int bottom) noexcept
{
    hitLeft = left;
    hitRight = right;
    hitTop = top;
    hitBottom = bottom;
}

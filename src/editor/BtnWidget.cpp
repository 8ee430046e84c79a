/*
 * A toggle whose clicks are limited to a hit rectangle and whose state shows or hides linked
 * controls. The owner sets the hit area and the links, and calls applyLinks after the state
 * changes.
 */
#include "BtnWidget.h"

BtnWidget::BtnWidget (int strip, bool inverted) : stripIndex (strip), invert (inverted) {}

BtnWidget::~BtnWidget() = default;

bool BtnWidget::hitTest (int x, int y)
{
    // The inequalities are strict, so with the default all-zero area no point passes, and the
    // button takes no clicks until setHitArea is called.
    return juce::ToggleButton::hitTest (x, y) && hitLeft < x && x < hitRight && hitTop < y && y < hitBottom;
}

void BtnWidget::setHitArea (int left, int right, int top, int bottom) noexcept
{
    hitLeft = left;
    hitRight = right;
    hitTop = top;
    hitBottom = bottom;
}

void BtnWidget::addLink (ControlLink* link) noexcept
{
    for (auto& place : linkSlots)
    {
        if (place == nullptr)
        {
            place = link;
            return;
        }
    }
}

void BtnWidget::applyLinks()
{
    const bool on = getToggleState();

    for (auto* link : linkSlots)
    {
        if (link == nullptr)
            continue;

        if (link->whenOn != nullptr)
            link->whenOn->setVisible (on);

        if (link->whenOff != nullptr)
            link->whenOff->setVisible (! on);
    }
}

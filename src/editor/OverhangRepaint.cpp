/*
 * Repaints the component, then its parent's area round it grown by `overhang`.
 */
#include "OverhangRepaint.h"

void repaintWithOverhang (juce::Component& component, int overhang)
{
    component.repaint();

    if (auto* parent = component.getParentComponent())
        parent->repaint (component.getBoundsInParent().expanded (overhang));
}

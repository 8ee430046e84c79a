#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Repaints a component that paints unclipped, together with the band of `overhang` pixels
// round it that its drawing can reach: JUCE redraws only the area asked for, so a stroke or a
// halo past the edges would otherwise stay behind where it was drawn last.
void repaintWithOverhang (juce::Component& component, int overhang);

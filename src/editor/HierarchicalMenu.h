#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// Adds names to a menu with one level of sub-menus by their first path segment: names with no
// "/" first, in list order, then one sub-menu per folder in order of first appearance, each
// item keeping the rest of its name (further "/"s included). Names that begin with
// `commonPrefix` are shown without it. Item i has id ids[i] (0 when the list is shorter) and
// is ticked when the full name equals `current`.
void addHierarchicalItems (juce::PopupMenu& menu, const juce::StringArray& names, const juce::Array<int>& ids,
                           const juce::String& current, const juce::String& commonPrefix = {});
} // namespace orv

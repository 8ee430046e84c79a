#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace orv
{
class PresetHost;

// The preset selector's menu: one sub-menu per bank (disabled when it holds no preset, ticked
// when current), folders as nested sub-menus sorted by name before the presets in store
// order, the current preset ticked; then "Preset browser..." (id 100001). Every preset of the
// store is numbered in bank order: its menu id is its position in `ids` plus 1.
struct PresetMenuContents
{
    static constexpr int openBrowserId = 100001;

    juce::PopupMenu menu;
    juce::Array<std::pair<int, int>> ids; // (bank index, preset index), a snapshot
};

PresetMenuContents buildPresetMenu (PresetHost& host);

// What a chosen id does: nothing when the target has gone or the menu was dismissed; the
// browser or a load, then `onChosen`.
void presetMenuResult (PresetHost& host, const juce::Component::SafePointer<juce::Component>& target,
                       const juce::Array<std::pair<int, int>>& ids, const std::function<void()>& onOpenBrowser,
                       const std::function<void()>& onChosen, int id);

// Builds the menu and shows it at `target`, asynchronously (through orv::uiServices()).
// `onClosed`, when given, hears of every answer, a dismissal too, while the target exists
// (the editor takes a menu still open down when it closes).
void showPresetMenu (PresetHost& host, juce::Component& target, std::function<void()> onOpenBrowser,
                     std::function<void()> onChosen, std::function<void()> onClosed = {});
} // namespace orv

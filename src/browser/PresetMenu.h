#pragma once

#include "browser/BankIdentity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace orv
{
class PresetHost;

// The preset selector's menu: one sub-menu per bank (disabled when it holds no preset, ticked
// when current), folders as nested sub-menus sorted by name before the presets in store
// order, the current preset ticked; then "Preset browser..." (id 100001). Every preset of the
// store is numbered in bank order: its menu id is its position in `entries` plus 1.
struct PresetMenuContents
{
    static constexpr int openBrowserId = 100001;

    // A preset as the menu shows it: where it stood in the store and what it was.
    struct Entry
    {
        int bankIndex = -1, presetIndex = -1;
        BankIdentity bank;
        juce::String presetName;
    };

    juce::PopupMenu menu;
    std::vector<Entry> entries; // a snapshot, taken when the menu is built
};

PresetMenuContents buildPresetMenu (PresetHost& host);

// What a chosen id does: nothing when the target has gone or the menu was dismissed; the
// browser, or a load of the preset the menu showed (found again when the store changed while
// the menu was open; nothing loads when it is gone), then `onChosen`.
void presetMenuResult (PresetHost& host, const juce::Component::SafePointer<juce::Component>& target,
                       const std::vector<PresetMenuContents::Entry>& entries,
                       const std::function<void()>& onOpenBrowser, const std::function<void()>& onChosen, int id);

// Builds the menu and shows it at `target`, asynchronously (through orv::uiServices()).
// `onClosed`, when given, hears of every answer, a dismissal too, while the target exists
// (the editor takes a menu still open down when it closes).
void showPresetMenu (PresetHost& host, juce::Component& target, std::function<void()> onOpenBrowser,
                     std::function<void()> onChosen, std::function<void()> onClosed = {});
} // namespace orv

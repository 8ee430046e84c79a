#pragma once

#include "editor/ContentSizeLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orv
{
class PresetHost;
}

class PresetManagerComponent;

// The "Preset Manager" window around the preset browser. The editor makes it on first use and
// deletes it when it closes; the close button only hides it, and every showing rebuilds the
// tree, so it also shows what other plug-in instances changed in the shared store meanwhile.
class PresetManagerWindow : public juce::DocumentWindow
{
public:
    explicit PresetManagerWindow (orv::PresetHost& host);
    ~PresetManagerWindow() override;

    // Called whenever the browser loads or changes presets.
    std::function<void()> onPresetsChanged;

    void visibilityChanged() override;
    void closeButtonPressed() override;

    PresetManagerComponent& getBrowser() const noexcept { return *content; }
    const ContentSizeLimits& getSizeLimits() const noexcept { return sizeLimits; }

    // The browser's sizes; the window manager's frame comes on top.
    static constexpr int initialWidth = 560, initialHeight = 600;
    static constexpr int minWidth = 480, minHeight = 420, maxSize = 4096;

private:
    orv::PresetHost& host;
    PresetManagerComponent* content = nullptr; // owned as the window's content
    ContentSizeLimits sizeLimits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerWindow)
};

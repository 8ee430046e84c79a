/*
 * Puts a PresetManagerComponent in a resizable window with a native title bar and size limits. The
 * window passes the browser's preset-change callback on to its own `onPresetsChanged`. It rebuilds
 * the browser's tree each time it becomes visible, and its close button only hides it.
 */
#include "browser/PresetManagerWindow.h"

#include "browser/PresetBrowserColours.h"
#include "browser/PresetManagerComponent.h"

PresetManagerWindow::PresetManagerWindow (orv::PresetHost& presetHost)
    : juce::DocumentWindow ("Preset Manager", PresetBrowserColours::background,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      host (presetHost),
      sizeLimits (*this, minWidth, minHeight, maxSize, maxSize)
{
    content = new PresetManagerComponent (host);
    // The window's own `onPresetsChanged` is read each time the browser calls, so a handler set or
    // cleared after construction still applies.
    content->onPresetsChanged = [this]
    {
        if (onPresetsChanged)
            onPresetsChanged();
    };

    setContentOwned (content, true);
    setResizable (true, false);
    setSize (initialWidth, initialHeight);
    centreWithSize (initialWidth, initialHeight);
    setUsingNativeTitleBar (true);
}

PresetManagerWindow::~PresetManagerWindow()
{
    // Cleared before the owned content is deleted, so no browser callback can reach the outer
    // handler during teardown.
    onPresetsChanged = nullptr;
    clearContentComponent();
}

void PresetManagerWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();

    // The null check covers a visibility change arriving before `content` is assigned or after
    // teardown has begun.
    if (isVisible() && content != nullptr)
        content->rebuildTree();
}

void PresetManagerWindow::closeButtonPressed() { setVisible (false); }

#pragma once

#include "DesktopInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace desktop
{
// A hosted instance's editor in a top-level window of this process, as a host shows it, with
// the mouse driven in editor coordinates.
struct HostedEditorWindow
{
    HostedEditorWindow() = default;
    explicit HostedEditorWindow (juce::AudioPluginInstance& instance) { open (instance); }
    ~HostedEditorWindow() { close(); }

    void open (juce::AudioPluginInstance& instance)
    {
        keepXlibMapped();
        editor.reset (instance.createEditorIfNeeded());

        if (editor == nullptr)
            return;

        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        dispatchUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; });

        // JUCE's host shows a 128 x 128 placeholder until the plug-in's view is attached and
        // has given its size, which on a loaded machine can come a while after the window.
        dispatchUntil ([&] { return editor->getWidth() != 128 || editor->getHeight() != 128; });

        // The window manager has mapped, placed and sized it, and given it the focus, before
        // anything aims at it.
        waitForWindow ("Orvane");
        bringToFront (window);
    }

    void close()
    {
        window.setVisible (false);
        window.clearContentComponent();
        editor.reset();
    }

    bool isOpen() const { return editor != nullptr && editor->isShowing(); }
    juce::Point<int> screen (juce::Point<int> p) const { return editor->getScreenPosition() + p; }
    bool click (juce::Point<int> p, int clicks = 1) const { return clickAt (screen (p), clicks); }
    bool drag (juce::Point<int> from, juce::Point<int> to, std::function<void()> beforeRelease = {}) const
    {
        return dragFromTo (screen (from), screen (to), std::move (beforeRelease));
    }
    juce::Image grab() const { return grabScreen (editor->getScreenBounds()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "Orvane", juce::Colours::black, 0 };
};
} // namespace desktop

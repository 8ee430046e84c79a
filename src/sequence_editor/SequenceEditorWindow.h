#pragma once

#include "SequenceEditorComponent.h"

// The sequence editor's window, "Orvane Sequences". Its close button only hides it: the main
// editor creates it once, shows it again on later requests and deletes it with itself, which
// cancels an import that is still running.
class SequenceEditorWindow : public juce::DocumentWindow,
                             private juce::Timer
{
public:
    explicit SequenceEditorWindow (OrvaneAudioProcessor& processor);
    ~SequenceEditorWindow() override;

    SequenceEditorComponent& getEditor() noexcept { return *editor; }

    void closeButtonPressed() override;

    static constexpr int defaultWidth = 1180, defaultHeight = 600;
    static constexpr int maximumWidth = 2400, maximumHeight = 1600;

private:
    void resized() override;
    void moved() override;
    void visibilityChanged() override;

    // The size limits hold for the content. JUCE counts a native window's limits with the frame
    // the window manager puts around it (title bar and borders), which is known only once the
    // window is on screen, so they are set again, frame added, whenever it changes.
    void fitLimitsToFrame();

    // The window manager may announce the frame after the window's last move or resize, and JUCE
    // then tells the window nothing: until the frame is known, the window looks for it.
    void timerCallback() override;

    SequenceEditorComponent* editor = nullptr; // owned as the content
    juce::BorderSize<int> limitsFrame { -1 };  // the frame the limits allow for; none yet

    // Shows the controls' tooltips over this window; the editor itself makes none.
    juce::TooltipWindow tooltips { this, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceEditorWindow)
};

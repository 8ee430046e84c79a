#pragma once

#include "SequenceEditorComponent.h"
#include "editor/ContentSizeLimits.h"

// The sequence editor's window, "Orvane Sequences". Its close button only hides it: the main
// editor creates it once, shows it again on later requests and deletes it with itself, which
// cancels an import that is still running.
class SequenceEditorWindow : public juce::DocumentWindow
{
public:
    explicit SequenceEditorWindow (OrvaneAudioProcessor& processor);
    ~SequenceEditorWindow() override;

    SequenceEditorComponent& getEditor() noexcept { return *editor; }

    void closeButtonPressed() override;

    static constexpr int defaultWidth = 1180, defaultHeight = 600;
    static constexpr int maximumWidth = 2400, maximumHeight = 1600;

    const ContentSizeLimits& getSizeLimits() const noexcept { return sizeLimits; }

private:
    SequenceEditorComponent* editor = nullptr; // owned as the content
    ContentSizeLimits sizeLimits; // the content's, from the layout's minimum to the maximum above

    // Shows the controls' tooltips over this window; the editor itself makes none.
    juce::TooltipWindow tooltips { this, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceEditorWindow)
};

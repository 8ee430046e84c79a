#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A plain window that holds the place of one of the editor's own windows: made once, shown
// and brought to the front on each request, only hidden by its close button, deleted with
// the editor.
class StandInWindow : public juce::DocumentWindow
{
public:
    StandInWindow (const juce::String& title, juce::Colour background, int buttons);
    ~StandInWindow() override;

    // Shows the window and brings it to the front with the keyboard focus.
    void present();

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInWindow)
};

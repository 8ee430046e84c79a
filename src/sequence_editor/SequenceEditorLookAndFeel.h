#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The sequence editor's stock widgets in its own colours, with combo boxes whose arrow leaves
// room for short item texts ("Whole", "1/16") in the narrow tool and step rows, and button
// texts that shrink to stay whole in a narrow window.
class SequenceEditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SequenceEditorLookAndFeel();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    static constexpr int arrowWidth = 14;
};

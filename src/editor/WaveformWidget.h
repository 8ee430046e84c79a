#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A picker showing the frame of its selected item; its items are image keys of its strip's
// frames (made by the layout editor), so its drop-down list shows the pictures.
class WaveformWidget : public juce::ComboBox
{
public:
    explicit WaveformWidget (int stripIndex);
    ~WaveformWidget() override;

    int getStripIndex() const noexcept { return stripIndex; }

private:
    const int stripIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformWidget)
};

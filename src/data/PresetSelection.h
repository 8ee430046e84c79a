#pragma once

#include <juce_core/juce_core.h>

class SharedPresets;

// The processor's current preset, held by names; the indices are a cache brought up to date
// by resolve(), since store operations move banks and presets.
struct PresetSelection
{
    const SharedPresets* store = nullptr;
    juce::String bankName, presetName;
    int bankIndex = -1, presetIndex = -1;

    void resolve();
    void setByNames (const juce::String& bank, const juce::String& preset);
    void setByIndices (int bank, int preset);
};

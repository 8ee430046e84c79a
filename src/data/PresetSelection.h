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

    // Keeps the indices while they still name the preset, else finds it again by its names
    // (-1 and -1 when it is gone or no preset is current).
    void resolve();

    void setByNames (const juce::String& bank, const juce::String& preset);

    // Takes the names of the preset at those indices; no current preset when there is none.
    void setByIndices (int bank, int preset);

    // A preset read at those indices under those names (a load reads both at once); resolve()
    // finds it again should the store have changed since.
    void setLoaded (int bank, int preset, const juce::String& loadedBankName, const juce::String& loadedPresetName);
};

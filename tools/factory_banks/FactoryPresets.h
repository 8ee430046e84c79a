#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// One factory preset: what it plays through and the parameters that differ from the defaults.
struct FactoryPreset
{
    juce::String name; // full name, folders first
    juce::String analyzer, voice, sequence, chain;
    std::vector<std::pair<const char*, float>> values; // parameter ID, real value
};

// The factory presets, "Init" (every default) first.
std::vector<FactoryPreset> makeFactoryPresets();

// The preset's "params" as saving it in the plug-in would store them: every parameter's real
// value as text under its ID in table order, then the analyzer, voice, sequence, chain and
// format version. False, with a message, for an unknown ID, a value outside its parameter's
// range, or a fraction for a whole-number parameter.
bool makePresetParams (const FactoryPreset& preset, juce::var& params, juce::String& error);

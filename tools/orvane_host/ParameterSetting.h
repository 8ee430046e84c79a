#pragma once

#include <juce_core/juce_core.h>

// One "--set ID=VALUE": a parameter by its ID and a value in its real range (seconds, dB,
// semitones, steps), as the plug-in's presets store them.
struct ParameterSetting
{
    int index = -1; // in the plug-in's parameter table, which is also the host's parameter order
    juce::String id;
    double value = 0.0;
};

// False, with a message, for text without "=", an unknown ID, a value that is no number, one
// outside the parameter's range, or a fraction for a whole-number parameter.
bool parseParameterSetting (const juce::String& text, ParameterSetting& setting, juce::String& error);

// The parameter's display name, as the host sees it.
juce::String parameterDisplayName (int index);

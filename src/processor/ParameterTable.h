#pragma once

#include "engine/ParamIndex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The fixed 142-entry parameter table. Every part of the plug-in addresses a parameter by
// its index here; the host state and the presets address it by ID.

constexpr int kNumParameters = 142;
static_assert (ParamIndex::vibAT == kNumParameters - 1, "one ParamIndex name per table index");

// One record of the instrument's own table (indices 0-61 and 139-141).
struct ParameterDefinition
{
    enum Kind { linear = 0, centreSkew = 1, exponential = 2, skewed = 3, integer = 4 };

    int index; // the ParamIndex it fills
    const char* id;
    const char* name;
    int kind;
    float minimum, maximum, defaultValue, skew;
};

// One record of the effect modules' table (indices 62-138).
struct FxParameterDefinition
{
    enum Kind { linear = 0, centreSkew = 1, exponential = 2, integer = 3 };

    int index;
    const char* id;
    const char* name;
    int kind;
    float minimum, maximum, defaultValue;
};

struct ParameterTableEntry
{
    const ParameterDefinition* definition = nullptr;
    const FxParameterDefinition* fxDefinition = nullptr;
    const char* id = nullptr;
};

const std::array<ParameterTableEntry, kNumParameters>& parameterTable();

// The default a parameter takes in the layout (the effect table's overrides applied).
float parameterLayoutDefault (int index);

// The index of a parameter ID, or -1.
int parameterIndexForId (const juce::String& id);

// "SeqSyncSpd": the shown text and the speed factor of a step (clamped to 0-10).
const char* seqSyncSpeedText (int step);
float seqSyncSpeedFactor (int step);

std::unique_ptr<juce::RangedAudioParameter> makeFxParameter (const FxParameterDefinition& row, float defaultValue);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

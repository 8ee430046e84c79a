#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The fixed 142-entry parameter table. Every part of the plug-in addresses a parameter by
// its index here; the host state and the presets address it by ID.

constexpr int kNumParameters = 142;

// One record of the instrument's own table (indices 0-61 and 139-141).
struct ParameterDefinition
{
    enum Kind { linear = 0, centreSkew = 1, exponential = 2, skewed = 3, integer = 4 };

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

// Well-known indices.
namespace ParamIndex
{
    enum : int
    {
        vocAtt = 0, vocRel = 1, vocShift = 2, vocEmph = 3, vocGate = 4, vocFreeze = 5, vocMon = 6,
        vocInGain = 7, vocLowCut = 8, vocSource = 9, seqSync = 10, seqSpeed = 11, seqSyncSpd = 12,
        seqTrigger = 13, outputGain = 28, numVoices = 55, monoRetrigger = 57,
        chorusEnable = 62, echoEnable = 65, echoLinked = 67, echoFreeL = 71, echoFreeR = 72,
        echoSyncL = 73, echoSyncR = 74, reverbEnable = 78, limiterEnable = 136, mpeEnable = 139
    };
}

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

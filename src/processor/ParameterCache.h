#pragma once

#include "ParameterTable.h"

#include "engine/ParameterReceiver.h"

// The processor's one path for parameter values into the engine: remembers what was last
// sent per index so each block converts and sends only what changed.
class ParameterCache
{
public:
    ParameterCache() = default;

    void fill (juce::AudioProcessorValueTreeState& state);

    juce::RangedAudioParameter* getParameter (int index) const noexcept;

    void pushAllParameters (ParameterReceiver* engine);
    void pushChangedParameters (ParameterReceiver* engine);

    float getLastSent (int index) const noexcept { return lastSent[(size_t) index]; }

private:
    void send (ParameterReceiver& engine, int index, float normalised);

    std::array<juce::RangedAudioParameter*, kNumParameters> parameters {};
    std::array<float, kNumParameters> lastSent {};
};

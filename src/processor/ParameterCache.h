#pragma once

#include "ParameterTable.h"

#include <vector>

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

    // The real value last sent for an index (what the engine holds); for the block's own
    // reads of settings on the audio thread, without converting again.
    float getLastValue (int index) const noexcept { return lastValue[(size_t) index]; }

private:
    void send (ParameterReceiver& engine, int index, float normalised);

    // A parameter's stored value read without converting it to 0..1: the cheap test of
    // whether it changed since the last block.
    float storedValue (int index) const noexcept;

    enum class Kind : unsigned char { floating, integer, choice, other };

    std::array<juce::RangedAudioParameter*, kNumParameters> parameters {};
    std::array<Kind, kNumParameters> kinds {};
    // The indices of each kind, so the per-block scan reads each kind in a loop of its own.
    std::array<std::vector<int>, 4> indicesOfKind;
    std::array<float, kNumParameters> lastSent {}, lastValue {}, lastStored {};
};

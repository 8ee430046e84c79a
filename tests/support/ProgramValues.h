#pragma once

#include "processor/OrvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// What a program change left, seen two ways: every parameter's value as the plug-in holds it, and
// as the last block pushed it to the engine.
inline std::vector<float> heldValues (OrvaneAudioProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

inline std::vector<float> pushedValues (OrvaneAudioProcessor& p)
{
    std::vector<float> values;

    for (int i = 0; i < kNumParameters; ++i)
        values.push_back (p.getParameterCache().getLastSent (i));

    return values;
}

// The first parameter whose values differ, as "index: a vs b", or empty.
inline std::string firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (! (std::abs (a[i] - b[i]) <= 1.0e-6f))
            return std::to_string (i) + ": " + std::to_string (a[i]) + " vs " + std::to_string (b[i]);

    return a.size() == b.size() ? "" : "sizes differ";
}

// One silent block, under the callback lock as a host's wrapper calls it; the output is returned.
inline juce::AudioBuffer<float> processLockedBlock (OrvaneAudioProcessor& p, int numSamples = 256,
                                                    const juce::MidiBuffer& events = {})
{
    juce::AudioBuffer<float> buffer (2, std::max (1, numSamples));
    buffer.clear();
    buffer.setSize (2, numSamples, true, false, true);
    auto midi = events;
    const juce::ScopedLock lock (p.getCallbackLock());
    p.processBlock (buffer, midi);
    return buffer;
}

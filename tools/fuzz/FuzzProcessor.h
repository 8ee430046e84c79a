#pragma once

#include "processor/OrvaneAudioProcessor.h"

#include <cstdlib>

// One processor for a whole fuzzing run, never destroyed: JUCE's shutdown must not run from
// static destructors, after its own statics are gone.
inline OrvaneAudioProcessor& fuzzProcessor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new OrvaneAudioProcessor();
    juce::ignoreUnused (juce);
    return *instance;
}

// Whatever an input did, every parameter must still hold a legal normalised value.
inline void abortUnlessParametersLegal (OrvaneAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();

        if (! (v >= 0.0f && v <= 1.0f))
            std::abort();
    }
}

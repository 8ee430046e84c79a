#pragma once

#include "data/Sequence.h"

#include <juce_core/juce_core.h>

#include <vector>

struct FactorySequence
{
    juce::String name, description;
    Sequence sequence;
};

// The factory sequences: vowel loops, stepped rhythmic patterns and a formant sweep, each
// valid and normalised, timed for 120 beats per minute and following the host's tempo.
std::vector<FactorySequence> makeFactorySequences();

#pragma once

#include "Sequence.h"

#include <juce_core/juce_core.h>

// One sequence of the library's catalogue: where it is stored and what it looks like, for
// listing. The blob is what is played.
struct SequenceInfo
{
    juce::String name;
    juce::String description;
    juce::String entryName; // the blob entry in the bank file
    juce::String bankPath;  // the bank file
    int frames = 0;
    int bins = 0;
    float binSpacing = 0.0f;
    float framePeriod = 0.0f;
    float beats = 0.0f;
    bool step = false;
    int loopMode = 1;
    bool factory = false;

    // Takes the shape the catalogue lists (frames, bins, timing, step and loop mode) from the
    // sequence itself.
    void describe (const Sequence& sequence)
    {
        frames = sequence.frames;
        bins = sequence.bins;
        binSpacing = sequence.binSpacing;
        framePeriod = sequence.framePeriod;
        beats = sequence.beats;
        step = sequence.isStepped();
        loopMode = sequence.loopMode;
    }
};

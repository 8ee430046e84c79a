#pragma once

#include "SequenceInfo.h"

// A catalogue record with its blob: the unit in which the user sequence bank is rewritten.
struct SequenceEntry
{
    SequenceInfo info;
    juce::MemoryBlock blob;
};

#pragma once

#include "SequenceInfo.h"

#include <cstdint>

// A catalogue record with its blob: the unit in which the user sequence bank is rewritten.
struct SequenceEntry
{
    SequenceInfo info;
    juce::MemoryBlock blob; // the ORSS blob of a sequence being saved

    // A sequence already in the bank is carried over as the file stores it (compressed), so a
    // rewrite does not compress every recording again.
    juce::MemoryBlock storedPayload;
    std::uint32_t storedFlags = 0;
    std::uint64_t blobSize = 0;
    bool hasStoredPayload = false;

    // New contents: written (and compressed) anew, whatever was stored before.
    void setBlob (juce::MemoryBlock newBlob)
    {
        blob = std::move (newBlob);
        storedPayload.reset();
        hasStoredPayload = false;
    }
};

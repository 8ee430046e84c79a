#pragma once

#include "ResourceItem.h"
#include "SequenceInfo.h"

#include <cstdint>

// A catalogue record with its blob: the unit in which the user sequence bank is rewritten.
struct SequenceEntry
{
    SequenceInfo info;
    juce::MemoryBlock blob; // the ORSS blob of a sequence being saved

    // A sequence already in the bank is carried over as the file stores it: the rewrite
    // copies its stored bytes from the bank file, without decoding, compressing or holding them.
    StoredPayload stored;
    std::uint32_t storedFlags = 0;
    std::uint64_t blobSize = 0;
    bool hasStoredPayload = false;

    // New contents: written (and compressed) anew, whatever was stored before.
    void setBlob (juce::MemoryBlock newBlob)
    {
        blob = std::move (newBlob);
        stored = {};
        hasStoredPayload = false;
    }
};

#pragma once

#include "FileIdentity.h"

#include <cstdint>

// Where a container stores one entry's payload: the file, the version of it the offset
// belongs to, and the payload's place. Lets a rewrite copy an entry through without holding it.
struct StoredPayload
{
    juce::File file;
    FileIdentity identity;
    std::uint64_t offset = 0, size = 0;
};

// One entry handed to writeContainerFile: its name, tag and uncompressed content.
struct ResourceItem
{
    // Tags this plug-in writes.
    static constexpr std::int32_t sequenceTag = 1; // an ORSS sequence blob
    static constexpr std::int32_t metadataTag = 2; // a JSON metadata entry
    static constexpr std::int32_t presetTag = 5;   // a preset's JSON

    juce::String name;
    std::int32_t tag = 0;
    juce::MemoryBlock data;

    // Set to copy an entry through exactly as another container stored it: `data` then holds
    // the stored payload, written with these flags and this uncompressed size, so an entry
    // that cannot be decoded is kept as it was instead of being lost.
    bool storedAsIs = false;
    std::uint32_t storedFlags = 0;
    std::uint64_t storedUncompressedSize = 0;

    // With storedAsIs: when its file is set, the stored payload is copied from there while
    // the container is written (`data` is unused), failing when that file is no longer the
    // version the payload was found in.
    StoredPayload storedIn;
};

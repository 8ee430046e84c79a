#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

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
};

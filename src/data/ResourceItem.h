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
};

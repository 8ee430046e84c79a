#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// One directory record of a resource container, field for field as stored.
struct ResourceEntry
{
    static constexpr int nameBytes = 64;        // UTF-8, at most 63 used, zero padded
    static constexpr std::uint32_t gzipFlag = 1; // the payload is one gzip stream

    char name[nameBytes] {};
    std::uint32_t tag = 0;
    std::uint32_t flags = 0;
    std::uint64_t offset = 0;           // absolute file offset of the payload
    std::uint64_t storedSize = 0;       // payload bytes in the file
    std::uint64_t uncompressedSize = 0; // written, never relied on when reading

    bool isCompressed() const noexcept { return (flags & gzipFlag) != 0; }

    // The name up to its first zero byte (bytes that are not UTF-8 are read one by one).
    juce::String getName() const;

    // Compares the stored names as lookups do.
    bool hasSameName (const ResourceEntry& other) const noexcept;

    // Compares the name as stored (bytes, case-sensitive, over at most 64 bytes).
    bool hasName (const juce::String& other) const noexcept;

    // Stores a name cut to 63 UTF-8 bytes and zero padded.
    void setName (const juce::String& newName) noexcept;
};

#pragma once

#include "FileIdentity.h"

#include <memory>

// A file opened for reading, with the identity of what was opened (taken from the open
// handle, so it describes exactly the bytes read), read at given offsets.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();

    // False when the path names no readable file.
    bool open (const juce::File& file);
    void close();

    bool isOpen() const noexcept;
    const FileIdentity& getIdentity() const noexcept { return identity; }
    std::uint64_t getLength() const noexcept { return (std::uint64_t) juce::jmax ((std::int64_t) 0, identity.size); }

    // Reads up to `size` bytes at `offset`; the number read (fewer at the end of the file).
    size_t readAt (std::uint64_t offset, void* dest, size_t size) const;

    // Reads exactly `size` bytes at `offset`; false on a short read.
    bool readExactlyAt (std::uint64_t offset, void* dest, size_t size) const { return readAt (offset, dest, size) == size; }

private:
    FileIdentity identity;

   #if JUCE_WINDOWS
    std::unique_ptr<juce::FileInputStream> stream;
   #else
    int fd = -1;
   #endif

    JUCE_DECLARE_NON_COPYABLE (ReadOnlyFile)
};

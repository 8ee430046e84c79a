#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Which version of a file a reader saw: the file itself (device and inode) with its size and
// its modification and status-change times to the nanosecond. Every rewrite renames a new file
// into place, so a reader that kept the identity of what it read can tell that the path now
// names another file; size and modification time alone miss a same-size rewrite within one
// timestamp tick.
struct FileIdentity
{
    bool exists = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNs = 0, changedNs = 0;

    // What the path names now; `exists` is false when nothing (or a folder) is there.
    static FileIdentity of (const juce::File& file);

   #if ! JUCE_WINDOWS
    // The file behind an open descriptor.
    static FileIdentity ofDescriptor (int fd);
   #endif

    bool operator== (const FileIdentity& other) const noexcept
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
               && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }

    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
};

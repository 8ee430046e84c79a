/*
 * Builds a FileIdentity from stat or fstat on POSIX, and from JUCE file queries on Windows; any
 * failure yields the default identity, with exists false.
 */
#include "FileIdentity.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>

namespace
{
FileIdentity fromStat (const struct stat& s)
{
    FileIdentity id;
    // Only a regular file counts as existing; a folder at the path still fills the other fields,
    // yet never compares equal to a file's identity.
    id.exists = S_ISREG (s.st_mode);
    id.device = (std::uint64_t) s.st_dev;
    id.inode = (std::uint64_t) s.st_ino;
    id.size = (std::int64_t) s.st_size;
   #if JUCE_MAC
    // Seconds and nanoseconds are folded into one nanosecond count; macOS names these fields
    // st_mtimespec and st_ctimespec.
    id.modifiedNs = (std::int64_t) s.st_mtimespec.tv_sec * 1000000000 + s.st_mtimespec.tv_nsec;
    id.changedNs = (std::int64_t) s.st_ctimespec.tv_sec * 1000000000 + s.st_ctimespec.tv_nsec;
   #else
    id.modifiedNs = (std::int64_t) s.st_mtim.tv_sec * 1000000000 + s.st_mtim.tv_nsec;
    id.changedNs = (std::int64_t) s.st_ctim.tv_sec * 1000000000 + s.st_ctim.tv_nsec;
   #endif
    return id;
}
} // namespace

FileIdentity FileIdentity::of (const juce::File& file)
{
    struct stat s {};

    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &s) != 0)
        return {};

    return fromStat (s);
}

FileIdentity FileIdentity::ofDescriptor (int fd)
{
    struct stat s {};

    if (fd < 0 || ::fstat (fd, &s) != 0)
        return {};

    return fromStat (s);
}
#else
FileIdentity FileIdentity::of (const juce::File& file)
{
    FileIdentity id;

    if (! file.existsAsFile())
        return id;

    // Without an inode, a replaced file shows only through its times and size.
    id.exists = true;
    id.size = file.getSize();
    id.modifiedNs = file.getLastModificationTime().toMilliseconds() * 1000000;
    // On Windows, changedNs holds the creation time, and both times have only millisecond
    // resolution, scaled to nanoseconds.
    id.changedNs = file.getCreationTime().toMilliseconds() * 1000000;
    return id;
}
#endif

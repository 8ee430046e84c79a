/*
 * Opens a file for reads at given offsets, with one build for each platform: on POSIX a raw
 * descriptor read with pread, on Windows a FileInputStream that seeks before each read. open()
 * first closes any previous file, then records the file's identity. Any failure leaves the object
 * closed with an empty identity.
 */
#include "ReadOnlyFile.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <unistd.h>
#endif

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

#if ! JUCE_WINDOWS
bool ReadOnlyFile::open (const juce::File& file)
{
    close();

    if (file == juce::File())
        return false;

    // O_CLOEXEC keeps the descriptor from passing into child processes.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    // The identity is taken from the descriptor, so a later rename or replacement of the path does
    // not change it.
    identity = FileIdentity::ofDescriptor (fd);

    if (! identity.exists)
    {
        close();
        return false;
    }

    return true;
}

void ReadOnlyFile::close()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
    identity = {};
}

bool ReadOnlyFile::isOpen() const noexcept
{
    return fd >= 0;
}

size_t ReadOnlyFile::readAt (std::uint64_t offset, void* dest, size_t size) const
{
    auto* d = static_cast<char*> (dest);
    size_t done = 0;

    while (fd >= 0 && done < size)
    {
        // Each pread call asks for at most 2^30 bytes.
        const auto chunk = juce::jmin (size - done, (size_t) 0x40000000);
        const auto got = ::pread (fd, d + done, chunk, (off_t) (offset + done));

        if (got < 0 && errno == EINTR)
            continue;

        // Zero means end of file, and any other error also ends the read, returning the count read
        // so far.
        if (got <= 0)
            break;

        done += (size_t) got;
    }

    return done;
}
#else
bool ReadOnlyFile::open (const juce::File& file)
{
    close();
    identity = FileIdentity::of (file);
    stream = std::make_unique<juce::FileInputStream> (file);

    if (! identity.exists || ! stream->openedOk())
    {
        close();
        return false;
    }

    return true;
}

void ReadOnlyFile::close()
{
    stream.reset();
    identity = {};
}

bool ReadOnlyFile::isOpen() const noexcept
{
    return stream != nullptr;
}

size_t ReadOnlyFile::readAt (std::uint64_t offset, void* dest, size_t size) const
{
    if (stream == nullptr || ! stream->setPosition ((juce::int64) offset))
        return 0;

    auto* d = static_cast<char*> (dest);
    size_t done = 0;

    while (done < size)
    {
        const auto got = stream->read (d + done, (int) juce::jmin (size - done, (size_t) 0x40000000));

        if (got <= 0)
            break;

        done += (size_t) got;
    }

    return done;
}
#endif

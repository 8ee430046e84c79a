#include "SignedContentStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t chunkBytes = 64 * 1024;

bool isSignatureRecord (const ResourceEntry& e) noexcept
{
    return e.hasName ("__SIG__");
}
} // namespace

SignedContentStream::SignedContentStream (const juce::File& file, const std::vector<ResourceEntry>& allEntries,
                                          size_t maxEntryBytes, std::uint64_t maxTotalBytes)
    : input (file), entries (allEntries), entryLimit (maxEntryBytes), totalLimit (maxTotalBytes)
{
    if (! input.openedOk())
    {
        hasFailed = true;
        return;
    }

    fileLength = (std::uint64_t) juce::jmax ((juce::int64) 0, input.getTotalLength());
    storedChunk.malloc (chunkBytes);
    decodedChunk.malloc (chunkBytes);

    // One inflater for every entry, reset between them: a directory of a million small
    // compressed records must not cost a million set-ups.
    inflater = std::make_unique<z_stream_s>();
    std::memset (inflater.get(), 0, sizeof (z_stream_s));

    // 16 + 15: gzip framing only, with its CRC-32 and length trailer checked by zlib.
    if (inflateInit2 (inflater.get(), 16 + MAX_WBITS) != Z_OK)
    {
        inflater.reset();
        hasFailed = true;
        return;
    }

    // The first record of every name, found by sorting rather than by a search per record,
    // which a directory of a million records would make take hours.
    std::vector<std::uint32_t> order (entries.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (std::uint32_t) i;

    std::stable_sort (order.begin(), order.end(), [this] (std::uint32_t a, std::uint32_t b)
                      { return std::strncmp (entries[a].name, entries[b].name, (size_t) ResourceEntry::nameBytes) < 0; });

    firstOfName.resize (entries.size());

    for (size_t i = 0; i < order.size(); ++i)
    {
        const bool startsGroup = i == 0 || ! entries[order[i]].hasSameName (entries[order[i - 1]]);
        firstOfName[order[i]] = startsGroup ? order[i] : firstOfName[order[i - 1]];
    }
}

SignedContentStream::~SignedContentStream()
{
    if (inflater != nullptr)
        inflateEnd (inflater.get());
}

bool SignedContentStream::fail()
{
    hasFailed = true;
    inEntry = false;
    return false;
}

int SignedContentStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* out = static_cast<char*> (destBuffer);
    int done = 0;

    while (done < maxBytesToRead)
    {
        if (bufferPos == bufferFill && ! refill())
            break;

        const auto n = juce::jmin ((size_t) (maxBytesToRead - done), bufferFill - bufferPos);
        std::memcpy (out + done, decodedChunk + bufferPos, n);
        bufferPos += n;
        done += (int) n;
    }

    produced += (std::uint64_t) done;
    return done;
}

bool SignedContentStream::refill()
{
    bufferPos = bufferFill = 0;

    while (! hasFailed && ! ended)
    {
        if (! inEntry && ! startNextEntry())
            return false;

        size_t got = 0;

        if (! decodeChunk (got))
            return false;

        if (got > 0)
        {
            decodedTotal += got;

            if (decodedTotal > totalLimit)
                return fail();

            bufferFill = got;
            return true;
        }
    }

    return false;
}

bool SignedContentStream::startNextEntry()
{
    while (nextRecord < entries.size() && isSignatureRecord (entries[nextRecord]))
        ++nextRecord;

    if (nextRecord >= entries.size())
    {
        ended = true;
        return false;
    }

    const auto& e = entries[firstOfName[nextRecord++]];

    // The same bounds as reading the entry on its own: inside the file (written so that
    // nothing can overflow), no larger than the entry limit, and a compressed entry must
    // hold a stream.
    if (e.offset > fileLength || e.storedSize > fileLength - e.offset || e.storedSize > (std::uint64_t) entryLimit
        || (e.isCompressed() && e.storedSize == 0) || ! input.setPosition ((juce::int64) e.offset))
        return fail();

    compressed = e.isCompressed();
    storedLeft = e.storedSize;
    entryDecoded = 0;

    if (compressed)
    {
        // Input left over after the previous stream's end belongs to that entry.
        inflater->next_in = nullptr;
        inflater->avail_in = 0;

        if (inflateReset (inflater.get()) != Z_OK)
            return fail();
    }

    inEntry = true;
    return true;
}

bool SignedContentStream::decodeChunk (size_t& got)
{
    got = 0;

    if (! compressed)
    {
        const auto n = (size_t) juce::jmin (storedLeft, (std::uint64_t) chunkBytes);

        if (n == 0)
        {
            inEntry = false;
            return true;
        }

        if (input.read (decodedChunk.get(), (int) n) != (int) n)
            return fail();

        storedLeft -= n;
        got = n;
        return true;
    }

    auto& z = *inflater;

    for (;;)
    {
        if (z.avail_in == 0 && storedLeft > 0)
        {
            const auto n = (size_t) juce::jmin (storedLeft, (std::uint64_t) chunkBytes);

            if (input.read (storedChunk.get(), (int) n) != (int) n)
                return fail();

            storedLeft -= n;
            z.next_in = reinterpret_cast<Bytef*> (storedChunk.get());
            z.avail_in = (uInt) n;
        }

        const auto inBefore = z.avail_in;
        z.next_out = reinterpret_cast<Bytef*> (decodedChunk.get());
        z.avail_out = (uInt) chunkBytes;

        const int result = inflate (&z, Z_NO_FLUSH);
        const auto written = chunkBytes - z.avail_out;
        const auto consumed = inBefore - z.avail_in;
        entryDecoded += written;

        if (entryDecoded > (std::uint64_t) entryLimit)
            return fail();

        if (result == Z_STREAM_END)
        {
            // Anything stored after the end of the stream is ignored, as when reading the entry.
            inEntry = false;
            got = written;
            return true;
        }

        // Damage, or no progress: the stored bytes ended inside the stream.
        if ((result != Z_OK && result != Z_BUF_ERROR) || (written == 0 && consumed == 0))
            return fail();

        if (written > 0)
        {
            got = written;
            return true;
        }
    }
}

/*
 * Compresses with JUCE's gzip stream and decompresses directly through zlib. Full decoding has a
 * capped output, and a short probe only checks whether a stream yields any byte.
 */
#include "GzipBlock.h"

#include <zlib.h>

#include <limits>

bool gzipCompressBlock (const juce::MemoryBlock& source, juce::MemoryBlock& output)
{
    output.reset();
    juce::MemoryOutputStream sink (output, false);

    {
        // The compressor lives in its own scope, so it is finished and destroyed before sink is
        // flushed and the output size is read.
        juce::GZIPCompressorOutputStream gzip (sink, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);

        if (source.getSize() > 0 && ! gzip.write (source.getData(), source.getSize()))
            return false;

        gzip.flush();
    }

    sink.flush();
    return output.getSize() > 0;
}

bool gzipDecompressBlock (const void* data, size_t size, juce::MemoryBlock& output, size_t maxOutputBytes)
{
    output.reset();

    // A cap of half the size_t range or more is refused, so maxOutputBytes + 1 and the doubling of
    // capacity cannot overflow.
    if (data == nullptr || size == 0 || maxOutputBytes >= std::numeric_limits<size_t>::max() / 2)
        return false;

    z_stream stream {};

    // 16 + 15: gzip framing only, with its CRC-32 and length trailer checked by zlib.
    if (inflateInit2 (&stream, 16 + MAX_WBITS) != Z_OK)
        return false;

    // One byte beyond the cap shows that the content is too large.
    const size_t limit = maxOutputBytes + 1;
    // Starts at four times the input, at least 1024 bytes and never above the cap plus one. For
    // example, 100 input bytes with a 10000-byte cap start at 1024, then double to 2048, 4096 and
    // 8192, then stop at 10001.
    size_t capacity = juce::jmin (limit, juce::jmax ((size_t) 1024, size * 4));
    const auto* input = static_cast<const Bytef*> (data);
    size_t inputLeft = size, produced = 0;
    bool ended = false;

    for (;;)
    {
        if (produced == capacity)
        {
            // A buffer full at the cap plus one means the content is larger than allowed; ended
            // stays false and the call fails.
            if (capacity >= limit)
                break;

            capacity = juce::jmin (limit, capacity * 2);
        }

        if (output.getSize() < capacity)
            output.setSize (capacity, false);

        // zlib takes 32-bit counts, so each call is given at most 1 GiB in and out, and the loop
        // feeds the rest.
        const auto inChunk = (uInt) juce::jmin (inputLeft, (size_t) 0x40000000);
        const auto outChunk = (uInt) juce::jmin (capacity - produced, (size_t) 0x40000000);
        stream.next_in = const_cast<Bytef*> (input);
        stream.avail_in = inChunk;
        stream.next_out = static_cast<Bytef*> (output.getData()) + produced;
        stream.avail_out = outChunk;

        const int result = inflate (&stream, Z_NO_FLUSH);
        const size_t consumed = inChunk - stream.avail_in;
        const size_t written = outChunk - stream.avail_out;
        input += consumed;
        inputLeft -= consumed;
        produced += written;

        if (result == Z_STREAM_END)
        {
            ended = true;
            break;
        }

        // Damage, or no progress: the input ended inside the stream.
        if ((result != Z_OK && result != Z_BUF_ERROR) || (consumed == 0 && written == 0))
            break;
    }

    inflateEnd (&stream);

    // A stream that reached its end but also filled the extra byte is still too large.
    if (! ended || produced > maxOutputBytes)
    {
        output.reset();
        return false;
    }

    // Trims the buffer from its last capacity down to the bytes produced.
    output.setSize (produced, false);
    return true;
}

bool gzipStartsWithContent (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    z_stream stream {};

    if (inflateInit2 (&stream, 16 + MAX_WBITS) != Z_OK)
        return false;

    Bytef out[256];
    stream.next_in = const_cast<Bytef*> (static_cast<const Bytef*> (data));
    stream.avail_in = (uInt) juce::jmin (size, (size_t) 0x40000000);
    stream.next_out = out;
    stream.avail_out = (uInt) sizeof (out);

    // The first bytes out, or the stream's end (an empty one) or damage, whichever comes first.
    int result = Z_OK;

    while (result == Z_OK && stream.avail_out == sizeof (out) && stream.avail_in > 0)
        result = inflate (&stream, Z_NO_FLUSH);

    // Success is any byte written, even when inflate then reported an error, since avail_out drops
    // only for output produced.
    const bool produced = stream.avail_out < sizeof (out);
    inflateEnd (&stream);
    return produced;
}

/*
 * Reads an audio file forward in blocks and averages its channels into one finite float per
 * sample. Only a sliding window of that mono signal is kept: readUpTo extends the window,
 * dropBefore trims its front, and copy reads from it, giving zeros outside the file.
 */
#include "MonoReaderStream.h"

#include <cmath>

namespace
{
// A file that claims an absurd channel count must not make one read allocate gigabytes.
constexpr int maxFloatsPerRead = 1 << 21;
} // namespace

MonoReaderStream::MonoReaderStream (juce::AudioFormatReader& r)
    : reader (r),
      length (juce::jmax ((juce::int64) 0, r.lengthInSamples)),
      channels ((int) juce::jmin (r.numChannels, (unsigned int) maxFloatsPerRead))
{
    if (channels > 0)
    {
        // The samples per read shrink so that channels times samples stays within the cap: 8
        // channels allow up to 262144 samples per read, but never more than blockSamples.
        samplesPerRead = juce::jlimit (1, blockSamples, maxFloatsPerRead / channels);
        block.setSize (channels, samplesPerRead);
    }
}

void MonoReaderStream::readUpTo (juce::int64 end)
{
    end = juce::jmin (end, length);

    if (channels <= 0)
        return;

    while (readEnd < end)
    {
        const int n = (int) juce::jmin ((juce::int64) samplesPerRead, length - readEnd);

        // A failed or short read leaves zeros rather than the previous block.
        block.clear();
        reader.read (block.getArrayOfWritePointers(), channels, readEnd, n);

        const size_t offset = held.size();
        held.resize (offset + (size_t) n);
        const float scale = 1.0f / (float) channels;

        for (int i = 0; i < n; ++i)
        {
            float sum = 0.0f;

            for (int c = 0; c < channels; ++c)
                sum += block.getSample (c, i);

            const float x = sum * scale;
            // A non-finite average is stored as 0, so NaN or infinity never enters held.
            held[offset + (size_t) i] = std::isfinite (x) ? x : 0.0f;
        }

        readEnd += n;
    }
}

void MonoReaderStream::dropBefore (juce::int64 position)
{
    // Keeps a margin of one block before position and never drops beyond what has been read.
    const juce::int64 keepFrom = juce::jmin (position - blockSamples, readEnd);

    // Dropping in steps of at least a block keeps the moves rare.
    if (keepFrom - heldStart < blockSamples)
        return;

    held.erase (held.begin(), held.begin() + (std::ptrdiff_t) (keepFrom - heldStart));
    heldStart = keepFrom;
}

void MonoReaderStream::copy (juce::int64 start, float* dest, int count) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const juce::int64 index = start + i;

        if (index < 0 || index >= length)
        {
            dest[i] = 0.0f;
            continue;
        }

        jassert (index >= heldStart && index < readEnd);
        // Outside the window a debug build asserts and a release build writes 0.
        dest[i] = index >= heldStart && index < readEnd ? held[(size_t) (index - heldStart)] : 0.0f;
    }
}

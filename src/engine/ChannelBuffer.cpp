/*
 * Owns at most one zeroed float channel: allocate drops the old one first, and getChannel returns
 * null for an out-of-range index or a zero size.
 */
#include "ChannelBuffer.h"

#include <algorithm>

void ChannelBuffer::allocate (double newSampleRate, int newSize)
{
    release();

    newSize = std::max (0, newSize);
    // A size of 0 still allocates one float, but getChannel hides it because size stays 0.
    channels.emplace_back (new float[(size_t) std::max (1, newSize)]());
    sampleRate = newSampleRate;
    size = newSize;
    channelCount = 1;
}

void ChannelBuffer::release() noexcept
{
    channels.clear();
    channels.shrink_to_fit();
    sampleRate = 0.0;
    size = 0;
    channelCount = 0;
}

float* ChannelBuffer::getChannel (int index) noexcept
{
    return index >= 0 && index < channelCount && size > 0 ? channels[(size_t) index].get() : nullptr;
}

const float* ChannelBuffer::getChannel (int index) const noexcept
{
    return index >= 0 && index < channelCount && size > 0 ? channels[(size_t) index].get() : nullptr;
}

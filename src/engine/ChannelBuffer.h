#pragma once

#include <memory>
#include <vector>

// A block-sized set of float channels that envelopes and LFO consumers render into.
// Allocation happens only in allocate(), which owners call from their prepare.
class ChannelBuffer
{
public:
    ChannelBuffer() = default;
    ~ChannelBuffer() { release(); }

    ChannelBuffer (ChannelBuffer&&) noexcept = default;
    ChannelBuffer& operator= (ChannelBuffer&&) noexcept = default;

    // Releases what the buffer holds, then makes one zeroed channel of `size` samples.
    void allocate (double sampleRate, int size);

    // Leaves no channel: renderers skip such a buffer.
    void release() noexcept;

    float* getChannel (int index) noexcept;
    const float* getChannel (int index) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getSize() const noexcept { return size; }
    int getNumChannels() const noexcept { return channelCount; }

private:
    double sampleRate = 0.0;
    int size = 0;
    int channelCount = 0;
    std::vector<std::unique_ptr<float[]>> channels;
};

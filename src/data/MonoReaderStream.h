#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// A file read front to back as one mono stream (each sample the mean of all channels), in
// blocks, keeping only a bounded stretch of it in memory: whoever walks the stream drops what
// lies well behind it, so memory stays the same whatever the file's length.
class MonoReaderStream
{
public:
    static constexpr int blockSamples = 65536;

    explicit MonoReaderStream (juce::AudioFormatReader& reader);

    juce::int64 getLength() const noexcept { return length; }

    // Reads on until every sample before `end` (limited to the file's length) is held.
    void readUpTo (juce::int64 end);

    // Forgets the samples more than one block before `position`.
    void dropBefore (juce::int64 position);

    // Samples [start, start + count) into `dest`; samples outside the file are 0. Every sample
    // inside the file must have been read and not dropped.
    void copy (juce::int64 start, float* dest, int count) const noexcept;

    // How many samples are held now.
    size_t getHeldSamples() const noexcept { return held.size(); }

private:
    juce::AudioFormatReader& reader;
    juce::int64 length = 0;
    int channels = 0;
    int samplesPerRead = blockSamples;
    juce::AudioBuffer<float> block;

    std::vector<float> held;          // the stream from heldStart on
    juce::int64 heldStart = 0, readEnd = 0;

    JUCE_DECLARE_NON_COPYABLE (MonoReaderStream)
};

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// An audio format reader whose samples come from a function of (channel, sample index), so
// tests can hand the analysis any length of audio without a file, and watch how it is read.
class GeneratedReader : public juce::AudioFormatReader
{
public:
    using Generator = std::function<float (int channel, juce::int64 index)>;

    GeneratedReader (double rate, juce::int64 length, int channels, Generator g)
        : juce::AudioFormatReader (nullptr, "Generated"), generate (std::move (g))
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        ++reads;
        largestRead = juce::jmax (largestRead, numSamples);
        sequential = sequential && start == nextStart;
        nextStart = start + numSamples;

        if (onRead)
            onRead (start, numSamples);

        for (int c = 0; c < numDest; ++c)
        {
            if (dest[c] == nullptr)
                continue;

            auto* out = reinterpret_cast<float*> (dest[c]) + destOffset;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = start + i;
                out[i] = index < lengthInSamples ? generate (c, index) : 0.0f;
            }
        }

        return true;
    }

    Generator generate;
    std::function<void (juce::int64 start, int numSamples)> onRead;
    int reads = 0;
    int largestRead = 0;
    juce::int64 nextStart = 0;
    bool sequential = true; // every read started where the previous one ended
};

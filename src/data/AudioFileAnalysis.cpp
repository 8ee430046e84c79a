/*
 * Turns an audio file into a Sequence of level bytes, one row per 12.5 ms frame. The reader's
 * samples are windowed at every hop and turned into power spectra. The hops falling in each frame
 * are averaged, and each kept bin becomes a byte through levelToByte. Callers may pass atomics to
 * cancel or watch progress. Bad input, cancellation or running out of memory all give an empty
 * Sequence.
 */
#include "AudioFileAnalysis.h"

#include "MonoReaderStream.h"
#include "engine/AnalysisGeometry.h"
#include "engine/LevelBytes.h"
#include "engine/RealFft.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace
{
constexpr double framePeriodMs = 12.5;

Sequence analyse (juce::AudioFormatReader& reader, const std::atomic<bool>* cancel, std::atomic<float>* progress)
{
    const double rate = reader.sampleRate;
    const juce::int64 length = reader.lengthInSamples;

    // `! (rate > 0.0)` also rejects a NaN rate.
    if (! (rate > 0.0) || ! std::isfinite (rate) || length <= 0 || reader.numChannels == 0)
        return {};

    const auto geometry = AnalysisGeometry::forSampleRate (rate);
    const int hop = geometry.hopLength;
    const int windowLength = geometry.windowLength;
    // Frame and hop edges are compared as samples x 80 frames per second against the rate,
    // whole numbers in one division, so an edge that falls exactly on a hop is not lost to
    // rounding.
    const double framesPerSecond = 1000.0 / framePeriodMs;
    const double hopTimesFrameRate = hop * framesPerSecond;

    const juce::int64 hops = length / hop; // a partial hop at the end is dropped
    // For example, with a hop of 240 at 48000 Hz, hopTimesFrameRate is 19200. A 480000-sample file
    // has 2000 hops, giving floor (2000 * 19200 / 48000) = 800 frames.
    const double frameCount = std::floor ((double) hops * hopTimesFrameRate / rate);
    const int bins = geometry.storedBins();

    // More frames than a sequence can index is no file this system can play.
    if (frameCount <= 0.0 || frameCount * bins > (double) std::numeric_limits<int>::max())
        return {};

    const int frames = (int) frameCount;

    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = (float) (rate / windowLength);
    s.framePeriod = (float) framePeriodMs;
    s.beats = 0.0f;
    s.flags = 0;
    s.levels.resize ((size_t) frames * (size_t) bins);

    const auto window = geometry.makeWindow();
    RealFft fft (geometry.fftOrder);
    std::vector<float> fftBuffer ((size_t) geometry.fftSize), power ((size_t) geometry.numFftBins());
    std::vector<double> sum ((size_t) bins);
    const int binStep = geometry.storedBinStep();
    MonoReaderStream stream (reader);

    for (int f = 0; f < frames; ++f)
    {
        // Checked once per frame; a cancelled run discards all work done so far.
        if (cancel != nullptr && cancel->load())
            return {};

        if (progress != nullptr)
            progress->exchange ((float) f / (float) frames);

        // The hops averaged into frame f.
        const auto first = (juce::int64) std::floor ((double) f * rate / hopTimesFrameRate);
        // Each frame gets at least one hop, and no frame reads past the last whole hop.
        const auto end = juce::jmin (juce::jmax (first + 1, (juce::int64) std::floor ((double) (f + 1) * rate / hopTimesFrameRate)), hops);
        std::fill (sum.begin(), sum.end(), 0.0);

        for (juce::int64 k = first; k < end; ++k)
        {
            const juce::int64 windowEnd = (k + 1) * hop;
            // Window k ends where hop k ends and reaches windowLength samples back, so windowStart
            // only grows with k.
            const juce::int64 windowStart = windowEnd - windowLength;
            // Reads ahead to this window's end, then drops samples before its start, which no
            // later window needs.
            stream.readUpTo (windowEnd);
            stream.dropBefore (windowStart);

            // Zeroed each time, so any FFT samples past windowLength are zero padding.
            std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
            stream.copy (windowStart, fftBuffer.data(), windowLength);

            for (int j = 0; j < windowLength; ++j)
                fftBuffer[(size_t) j] *= window[(size_t) j];

            fft.forwardPower (fftBuffer.data(), power.data());

            for (int q = 0; q < bins; ++q)
                sum[(size_t) q] += power[(size_t) (q * binStep)];
        }

        // Averages over the number of hops; with fewer than two hops the sum stands as it is.
        const double divisor = end - first < 2 ? 1.0 : (double) (end - first);
        auto* row = s.levels.data() + (size_t) f * (size_t) bins;

        for (int q = 0; q < bins; ++q)
            row[q] = levelToByte ((float) (sum[(size_t) q] / divisor));
    }

    if (progress != nullptr)
        progress->exchange (1.0f);

    // Trim and loop points span the whole sequence.
    s.trimStart = s.loopStart = 0;
    s.trimEnd = s.loopEnd = frames;
    s.loopMode = 0;
    return s;
}
} // namespace

Sequence analyseAudioToSequence (juce::AudioFormatReader& reader, const std::atomic<bool>* cancel,
                                 std::atomic<float>* progress)
{
    try
    {
        return analyse (reader, cancel, progress);
    }
    catch (const std::bad_alloc&)
    {
        // A file too long for the memory at hand analyses to nothing, like a cancelled one.
        return {};
    }
}

std::unique_ptr<juce::AudioFormatReader> createAudioFileReader (const juce::File& file)
{
    // A new manager with JUCE's basic formats is made on each call. createReaderFor gives null for
    // a file it cannot read, leaving the pointer empty.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

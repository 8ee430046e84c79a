/*
 * Times the modulator analyser on one second of 48 kHz stereo noise, fed in 512-sample blocks,
 * with the factory "Modern/Bark 24" analyser loaded from the built bundle. Argument 0 times live
 * analysis. Argument 1 first records four seconds from the same noise, builds a sequence from that
 * recording and switches the analyser to play it back before timing.
 */
#include "FactoryBark24.h"
#include "engine/ModulatorAnalyzer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// One second of 48 kHz stereo input through the analyser with the factory's "Modern/Bark 24"
// loaded, live analysis (arg 0) or sequence playback (arg 1).
void analyserSecondOfStereo (benchmark::State& state)
{
    const bool playSequence = state.range (0) != 0;
    const FactoryBark24 bark;

    if (! bark.loaded)
    {
        state.SkipWithError (FactoryBark24::missing);
        return;
    }

    ModulatorAnalyzer analyzer;
    analyzer.prepare (rate, blockSize);
    analyzer.setAnalyzer (bark.analyzer, bark.responses);

    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> left ((size_t) rate), right ((size_t) rate);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise (random);
        right[i] = noise (random);
    }

    // A 4-second sequence recorded from the same noise, for the playback case.
    Sequence sequence;

    if (playSequence)
    {
        // The storage holds four seconds of hops at the recorded frame size, and the four passes
        // over the one-second buffer fill it.
        std::vector<uint8_t> storage ((size_t) analyzer.hopsForSeconds (4.0) * (size_t) analyzer.getRecordedFrameBins());
        analyzer.startRecording (storage, analyzer.hopsForSeconds (4.0));

        for (int s = 0; s < 4; ++s)
            analyzer.processBlock (left.data(), right.data(), (int) left.size());

        sequence = buildRecordedSequence (analyzer.takeRecording());
        analyzer.setSequence (&sequence);
        analyzer.setSource (1);
    }

    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        // 48000 / 512 is 93.75, so only 93 whole blocks (47616 samples) run per iteration, though
        // 48000 items are counted per iteration.
        for (size_t start = 0; start + blockSize <= left.size(); start += blockSize)
            analyzer.processBlock (left.data() + start, right.data() + start, blockSize);

        benchmark::DoNotOptimize (analyzer.getBandLevels()[0]);
    }

    state.SetItemsProcessed (state.iterations() * (int64_t) left.size());
    state.SetLabel (playSequence ? "sequence playback" : "live analysis");
}
} // namespace

BENCHMARK (analyserSecondOfStereo)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

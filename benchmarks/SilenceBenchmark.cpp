// Does the plug-in go back to its idle cost once a note and the effect tails have died away?
// Denormal numbers in a decaying filter or reverb would keep it expensive for good.
//
// "silence_before_us" is the CPU time of one 256-sample block of silence before the first
// note, "silence_after_us" the same after a chord was played, released and 12 s of tails
// passed, and "after_over_before" their ratio (the goal: at most about 1.15). The analyser
// and the enabled modules run on every block by design, so idle is not free.
#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <random>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void silenceAfterTails (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto user = juce::File::createTempFile ("orvane-benchmark");
    const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), user);

    OrvaneAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);

    auto runBlocks = [&] (int count, bool withNoise)
    {
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, withNoise ? noise (random) : 0.0f);

            processor.processBlock (buffer, midi);
            midi.clear();
        }
    };

    // Per block, the best of several runs of 200 blocks: the least disturbed by other processes.
    auto costOfSilence = [&]
    {
        double best = 1.0e9;

        for (int run = 0; run < 5; ++run)
        {
            const auto t0 = threadCpuSeconds();
            runBlocks (200, false);
            best = std::min (best, (threadCpuSeconds() - t0) / 200.0);
        }

        return best;
    };

    const int blocksPerSecond = (int) (rate / blockSize);
    runBlocks (blocksPerSecond, false);
    const double before = costOfSilence();
    double after = 0.0;

    for (auto _ : state)
    {
        for (int note : { 48, 55, 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 110), 0);

        runBlocks (2 * blocksPerSecond, true);

        for (int note : { 48, 55, 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOff (2, note), 0);

        runBlocks (12 * blocksPerSecond, false);
        after = costOfSilence();
    }

    state.counters["silence_before_us"] = before * 1.0e6;
    state.counters["silence_after_us"] = after * 1.0e6;
    state.counters["after_over_before"] = after / before;
    user.deleteRecursively();
}
} // namespace

BENCHMARK (silenceAfterTails)->Iterations (1)->Unit (benchmark::kMillisecond);

// Does the plug-in go back to its idle cost once a note and the effect tails have died away?
// Denormal numbers in a decaying filter or reverb would keep it expensive for good.
//
// "silence_before_us" is the CPU time of one 256-sample block of silence before the first
// note, "silence_after_us" the same after a chord was played, released and 12 s of tails
// passed, and "after_over_before" their ratio (the goal: at most about 1.15). Once the tails
// have ended, the analyser skips the transforms of silent windows, the engine its silent voice
// mix, and the default chain's modules their silent input; the other modules still run. One
// case plays through the default rack, the other with all eleven modules in the rack and
// switched on.
#include "ThreadCpuClock.h"
#include "data/ResourceRoots.h"
#include "engine/SynthEngine.h"
#include "fx/FxModuleFactory.h"
#include "processor/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Every module type in the rack once, each switched on.
void enableEveryModule (OrvaneAudioProcessor& processor)
{
    for (const auto* name : fxModuleTypeNames)
    {
        if (! juce::StringArray::fromTokens (processor.getFxChainString(), ",", {}).contains (name))
            processor.addModule (name);

        auto* enable = processor.getParameterCache().getParameter (fxModuleEnableParameterIndex (name));
        enable->setValueNotifyingHost (1.0f);
    }
}

void silenceAfterTails (benchmark::State& state, bool everyModule)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto user = juce::File::createTempFile ("orvane-benchmark");
    const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), user);

    OrvaneAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    if (everyModule)
        enableEveryModule (processor);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);

    float peak = 0.0f; // of the output while the chord plays: the tails are really there

    auto runBlocks = [&] (int count, bool withNoise)
    {
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, withNoise ? noise (random) : 0.0f);

            processor.processBlock (buffer, midi);
            midi.clear();

            if (withNoise)
                peak = std::max (peak, buffer.getMagnitude (0, blockSize));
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

    auto& rack = processor.getEngine().getRack();
    int modulesOn = 0;

    for (int m = 0; m < rack.size(); ++m)
        modulesOn += rack.getModule (m)->isEnabled() ? 1 : 0;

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
    state.counters["modules_on"] = modulesOn;
    state.counters["chord_peak_db"] = juce::Decibels::gainToDecibels (peak);
    user.deleteRecursively();
}
} // namespace

BENCHMARK_CAPTURE (silenceAfterTails, defaultRack, false)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (silenceAfterTails, allElevenModules, true)->Iterations (1)->Unit (benchmark::kMillisecond);

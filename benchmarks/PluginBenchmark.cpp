// The whole plug-in as a host runs it: 48 kHz, blocks of 256 samples, the factory analyzer
// "Modern/Bark 24" with its default voice, every parameter and the chain at their defaults.
// "pluginCases": idle (a silent modulator and no notes, after a chord was played and every
// tail has died away), a speech-like modulator with no notes, and white noise on the modulator
// with one held note (A3) or an eight-note chord from C3 to E5.
// "pluginPitches" holds eight notes at three places of the keyboard with white noise: a mid
// chord, the top octave (notes 120-127, whose one-period tables are the costliest to build) and
// the top octave again with the formant at its lowest and its modulation at its most, which
// makes the longest grains.
//
// "cpu_ms_per_audio_s" is the CPU time per second of audio; "worst_block_%" the longest
// single block measured in any iteration as a share of the block's period (256 / 48000 s =
// 5.33 ms) by the wall clock, "worst_block_cpu_%" the same by the thread's CPU time.
#include "ThreadCpuClock.h"
#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"
#include "support/SpeechLikeSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerSecond = (int) (rate / blockSize); // 187: just under a second

struct ParameterSetting
{
    const char* id;
    float value; // a real value, limited to the range (so a huge one is the maximum)
};

// What the modulator input plays, over and over.
enum class Modulator
{
    whiteNoise,
    speech,
    silence
};

juce::AudioBuffer<float> modulatorSignal (Modulator kind)
{
    if (kind == Modulator::speech)
    {
        const auto speech = speech_like::render (rate, 8 * blocksPerSecond * blockSize, 5u);
        juce::AudioBuffer<float> signal (2, (int) speech.size());

        for (int c = 0; c < 2; ++c)
            signal.copyFrom (c, 0, speech.data(), (int) speech.size());

        return signal;
    }

    juce::AudioBuffer<float> signal (2, blocksPerSecond * blockSize);
    signal.clear();

    if (kind == Modulator::whiteNoise)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> uniform (-0.3f, 0.3f);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, uniform (random));
    }

    return signal;
}

void play (benchmark::State& state, Modulator kind, const std::vector<int>& notes, const std::vector<ParameterSetting>& settings = {})
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    const auto user = juce::File::createTempFile ("orvane-benchmark");
    const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), user);

    const auto modulator = modulatorSignal (kind);
    const auto noise = modulatorSignal (Modulator::whiteNoise);
    int modulatorPosition = 0;

    {
        OrvaneAudioProcessor processor;

        if (processor.getCurrentAnalyzerName() != "Modern/Bark 24" || processor.getCurrentVoiceName().isEmpty())
        {
            state.SkipWithError ("the factory analyzer or its voice is missing from the bundle");
            return;
        }

        for (const auto& setting : settings)
        {
            auto* parameter = processor.getValueTreeState().getParameter (setting.id);

            if (parameter == nullptr)
            {
                state.SkipWithError ("a benchmark parameter is missing");
                return;
            }

            parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
        }

        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // Idle comes after use: a chord on white noise for a second, then twelve seconds of
        // silence for every tail to die away.
        if (kind == Modulator::silence)
        {
            const int chord[] = { 48, 55, 60, 64, 67 };

            for (const int note : chord)
                midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 110), 0);

            for (int b = 0; b < 13 * blocksPerSecond; ++b)
            {
                if (b == blocksPerSecond)
                    for (const int note : chord)
                        midi.addEvent (juce::MidiMessage::noteOff (2, note), 0);

                for (int c = 0; c < 2; ++c)
                {
                    if (b < blocksPerSecond)
                        buffer.copyFrom (c, 0, noise, c, b * blockSize, blockSize);
                    else
                        buffer.clear (c, 0, blockSize);
                }

                processor.processBlock (buffer, midi);
                midi.clear();
            }
        }

        // Member channel 2: a plain note whether MPE is on (the default) or off.
        for (const int note : notes)
            midi.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), 0);

        // Each block is timed twice: by the wall clock, which on a shared machine also counts
        // the time other processes held the core, and by this thread's own CPU time.
        std::vector<double> blockCpu;
        blockCpu.reserve (1 << 16);

        auto runSecond = [&] (double& worstWall, double& worstCpu)
        {
            for (int b = 0; b < blocksPerSecond; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, modulator, c, modulatorPosition, blockSize);

                modulatorPosition += blockSize;

                if (modulatorPosition + blockSize > modulator.getNumSamples())
                    modulatorPosition = 0;

                const double cpuStart = threadCpuSeconds();
                const auto start = std::chrono::steady_clock::now();
                processor.processBlock (buffer, midi);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                const double cpu = threadCpuSeconds() - cpuStart;
                worstCpu = std::max (worstCpu, cpu);

                if (blockCpu.size() < blockCpu.capacity())
                    blockCpu.push_back (cpu);
                worstWall = std::max (worstWall, took.count());
                midi.clear();
            }
        };

        // A second of warm-up: the notes reach their sustain and first-use work is done.
        double warmUpWall = 0.0, warmUpCpu = 0.0;
        runSecond (warmUpWall, warmUpCpu);
        blockCpu.clear();

        double worstWall = 0.0, worstCpu = 0.0;
        const auto cpuBefore = std::clock();

        for (auto _ : state)
            runSecond (worstWall, worstCpu);

        const double cpuSeconds = (double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC;

        const double audioSeconds = blocksPerSecond * blockSize / rate;
        state.counters["cpu_ms_per_audio_s"] = 1000.0 * cpuSeconds / (audioSeconds * (double) state.iterations());
        state.counters["worst_block_%"] = 100.0 * worstWall / (blockSize / rate);
        state.counters["worst_block_cpu_%"] = 100.0 * worstCpu / (blockSize / rate);

        // A virtual machine's stolen time counts as the thread's too: the 99.9th percentile
        // shows the plug-in's own worst blocks when a few were disturbed.
        if (! blockCpu.empty())
        {
            auto at = blockCpu.begin() + (std::ptrdiff_t) ((double) (blockCpu.size() - 1) * 0.999);
            std::nth_element (blockCpu.begin(), at, blockCpu.end());
            state.counters["block_cpu_p99.9_%"] = 100.0 * *at / (blockSize / rate);
        }
        state.counters["output_peak"] = buffer.getMagnitude (0, blockSize);
    }

    user.deleteRecursively();
}

void pluginCases (benchmark::State& state)
{
    switch (state.range (0))
    {
        case 0:
            state.SetLabel ("idle");
            play (state, Modulator::silence, {});
            break;
        case 1:
            state.SetLabel ("speech, no notes");
            play (state, Modulator::speech, {});
            break;
        case 2:
            state.SetLabel ("one note (A3)");
            play (state, Modulator::whiteNoise, { 57 });
            break;
        default:
            state.SetLabel ("eight notes, C3-E5");
            play (state, Modulator::whiteNoise, { 48, 52, 55, 60, 64, 67, 72, 76 });
            break;
    }
}

void pluginPitches (benchmark::State& state)
{
    const std::vector<int> top { 120, 121, 122, 123, 124, 125, 126, 127 };

    switch (state.range (0))
    {
        case 0:
            state.SetLabel ("mid chord");
            play (state, Modulator::whiteNoise, { 48, 52, 55, 60, 64, 67, 72, 76 });
            break;
        case 1:
            state.SetLabel ("notes 120-127");
            play (state, Modulator::whiteNoise, top);
            break;
        default:
            state.SetLabel ("notes 120-127, lowest formant, most modulation");
            play (state, Modulator::whiteNoise, top, { { "OscFreq", -18.0f }, { "OscFreqMod", std::numeric_limits<float>::max() } });
            break;
    }
}
} // namespace

BENCHMARK (pluginCases)->DenseRange (0, 3)->ArgName ("case")->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK (pluginPitches)->Arg (0)->Arg (1)->Arg (2)->ArgName ("case")->Unit (benchmark::kMillisecond)->MinTime (3.0);

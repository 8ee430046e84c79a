#include "data/AudioFileAnalysis.h"
#include "../tests/data/GeneratedReader.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// One minute of stereo noise at 44.1 kHz (arg 0) or 96 kHz (arg 1) analysed into a sequence;
// the reader hands out a precomputed second over and over, so the figure is the analysis.
void analyseMinuteOfStereo (benchmark::State& state)
{
    const double rate = state.range (0) == 0 ? 44100.0 : 96000.0;
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> second ((size_t) rate * 2);

    for (auto& x : second)
        x = noise (random);

    const auto seconds = (juce::int64) rate;
    GeneratedReader reader (rate, 60 * seconds, 2, [&] (int c, juce::int64 i)
                            { return second[(size_t) ((i % seconds) * 2 + c)]; });

    for (auto _ : state)
    {
        auto sequence = analyseAudioToSequence (reader, nullptr, nullptr);
        benchmark::DoNotOptimize (sequence.levels.data());
        reader.nextStart = 0;
    }

    state.counters["audio_s_per_s"] = benchmark::Counter (60.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (analyseMinuteOfStereo)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

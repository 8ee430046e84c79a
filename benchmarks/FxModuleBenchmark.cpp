#include "engine/StaticDspTables.h"
#include "fx/FxModuleFactory.h"
#include "processor/ParameterTable.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Cost of one second of 48 kHz stereo audio through each effect module, enabled, with the
// layout's default settings, in 512-sample blocks as a host would call it. The time per
// iteration is the cost per second of audio (1 ms = 0.1 % of one core).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int secondOfAudio = 48000;

void benchmarkModule (benchmark::State& state, const char* name)
{
    // The shared tables exist whenever a processor does; the chorus reads them.
    ScopedStaticDspTables tables;
    auto module = createFxModule (name);

    if (module == nullptr)
    {
        state.SkipWithError ("unknown module");
        return;
    }

    module->prepare (sampleRate, blockSize);

    for (unsigned index = 62; index <= 138; ++index)
        if (module->ownsParameter (index))
            module->setParameter (index, parameterLayoutDefault ((int) index));

    module->setParameter ((unsigned) fxModuleEnableParameterIndex (name), 1.0f);

    // Noise at -12 dBFS: loud enough for the dynamics modules to work.
    juce::Random random (1);
    std::vector<float> sourceLeft (blockSize), sourceRight (blockSize);

    for (int i = 0; i < blockSize; ++i)
    {
        sourceLeft[(size_t) i] = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
        sourceRight[(size_t) i] = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
    }

    std::vector<float> left (blockSize), right (blockSize);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int done = 0; done < secondOfAudio; done += blockSize)
        {
            const int n = std::min (blockSize, secondOfAudio - done);
            std::copy (sourceLeft.begin(), sourceLeft.begin() + n, left.begin());
            std::copy (sourceRight.begin(), sourceRight.begin() + n, right.begin());
            module->process (left.data(), right.data(), 0, n, 120.0);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }

    state.SetItemsProcessed (state.iterations() * secondOfAudio);
}

const bool registered = []
{
    for (auto* name : fxModuleTypeNames)
        benchmark::RegisterBenchmark ((std::string ("FxModule/") + name + "/SecondOf48kStereo").c_str(), benchmarkModule, name)
            ->Unit (benchmark::kMillisecond);

    return true;
}();
} // namespace

// Cost of each effect module, and of the whole eleven-module chain, per second of 48 kHz
// stereo audio rendered in 512-sample blocks. The "core_percent" counter is the share of
// one core that real-time playback would take.
#include "fx/FxModuleFactory.h"
#include "fx/FxRack.h"
#include "processor/ParameterTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int firstFxIndex = 62, lastFxIndex = 138;

struct StereoSecond
{
    StereoSecond()
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);

        for (int i = 0; i < (int) sampleRate; ++i)
        {
            const auto tone = 0.3f * (float) std::sin (2.0 * M_PI * 110.0 * i / sampleRate);
            left.push_back (tone + noise (random));
            right.push_back (tone + noise (random));
        }
    }

    std::vector<float> left, right;
};

// Every effect parameter at its default, then the module's own switch on.
template <typename Target>
void pushDefaults (Target& target, const char* name)
{
    for (int index = firstFxIndex; index <= lastFxIndex; ++index)
        target.setParameter (index, parameterLayoutDefault (index));

    target.setParameter (fxModuleEnableParameterIndex (name), 1.0f);
}

template <typename Processor>
void renderSecond (benchmark::State& state, Processor&& processBlock)
{
    const StereoSecond input;
    auto left = input.left, right = input.right;
    const auto total = (int) left.size();

    for (auto _ : state)
    {
        for (int start = 0; start < total; start += blockSize)
            processBlock (left.data() + start, right.data() + start, std::min (blockSize, total - start));

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void moduleCost (benchmark::State& state, const char* name)
{
    auto module = createFxModule (name);
    module->prepare (sampleRate, blockSize);

    for (int index = firstFxIndex; index <= lastFxIndex; ++index)
        if (module->ownsParameter ((unsigned) index))
            module->setParameter ((unsigned) index, parameterLayoutDefault (index));

    module->setParameter ((unsigned) fxModuleEnableParameterIndex (name), 1.0f);

    double ppq = 0.0;
    renderSecond (state, [&] (float* l, float* r, int n)
    {
        module->setPlayState (ppq, 1, false);
        module->process (l, r, 0, n, 120.0);
        ppq += n * 2.0 / sampleRate;
    });
}

void wholeChainCost (benchmark::State& state)
{
    FxRack rack;

    for (auto* name : fxModuleTypeNames)
        rack.append (createFxModule (name));

    rack.prepare (sampleRate, blockSize);

    for (auto* name : fxModuleTypeNames)
        pushDefaults (rack, name);

    double ppq = 0.0;
    renderSecond (state, [&] (float* l, float* r, int n)
    {
        rack.setPlayState (ppq, 1, false);
        rack.process (l, r, 0, n, 120.0);
        ppq += n * 2.0 / sampleRate;
    });
}

const int registered = []
{
    for (auto* name : fxModuleTypeNames)
        benchmark::RegisterBenchmark ((std::string ("FxModule/") + name).c_str(), moduleCost, name)
            ->Unit (benchmark::kMicrosecond);

    benchmark::RegisterBenchmark ("FxChain/AllEleven", wholeChainCost)->Unit (benchmark::kMicrosecond);
    return 0;
}();
} // namespace

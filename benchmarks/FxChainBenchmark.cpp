#include "fx/FxModuleFactory.h"
#include "fx/FxRack.h"
#include "processor/ParameterTable.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// Cost of one second of 48 kHz stereo audio through the whole chain of eleven modules, all
// enabled with the layout's defaults, in 512-sample blocks with the play state given before
// each block as the engine does. The time per iteration is the cost per second of audio
// (10 ms = 1 % of one core).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int secondOfAudio = 48000;

void wholeChain (benchmark::State& state)
{
    FxRack rack;

    for (auto* name : fxModuleTypeNames)
        rack.append (createFxModule (name));

    rack.prepare (sampleRate, blockSize);

    for (int index = 62; index <= 138; ++index)
        rack.setParameter (index, parameterLayoutDefault (index));

    for (auto* name : fxModuleTypeNames)
        rack.setParameter (fxModuleEnableParameterIndex (name), 1.0f);

    // A 110 Hz tone with a little noise, around -10 dBFS.
    juce::Random random (1);
    std::vector<float> source (secondOfAudio);

    for (int i = 0; i < secondOfAudio; ++i)
        source[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 110.0 * i / sampleRate)
                             + 0.05f * (random.nextFloat() * 2.0f - 1.0f);

    std::vector<float> left (blockSize), right (blockSize);
    juce::ScopedNoDenormals noDenormals;
    double ppq = 0.0;

    for (auto _ : state)
    {
        for (int done = 0; done < secondOfAudio; done += blockSize)
        {
            const int n = std::min (blockSize, secondOfAudio - done);
            std::copy (source.begin() + done, source.begin() + done + n, left.begin());
            std::copy (source.begin() + done, source.begin() + done + n, right.begin());
            rack.setPlayState (ppq, 1, false, true);
            rack.process (left.data(), right.data(), 0, n, 120.0);
            ppq += n * 2.0 / sampleRate;
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }

    state.SetItemsProcessed (state.iterations() * secondOfAudio);
}

BENCHMARK (wholeChain)->Name ("FxChain/AllEleven/SecondOf48kStereo")->Unit (benchmark::kMillisecond);
} // namespace

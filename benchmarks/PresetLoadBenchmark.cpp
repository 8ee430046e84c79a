#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

// Applying a preset on the message thread (or a host's program change): the chain rebuilt,
// every parameter set, the analyzer's band matrix, the voice read and its kernels built, the
// sequence read. Each iteration loads every factory preset once, in order, so each load
// changes analyzer, voice and chain from the one before.
namespace
{
void loadEveryFactoryPreset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto user = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("orvane_preset_load_bench", "", false);
    {
        const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), user);
        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        const auto& store = p.getPresetStore();
        const int count = store.getPresetCount (0);

        if (count == 0)
            state.SkipWithError ("no factory presets");

        for (auto _ : state)
            for (int i = 0; i < count; ++i)
                benchmark::DoNotOptimize (p.loadPreset (0, i));

        state.SetItemsProcessed (state.iterations() * count);
    }
    user.deleteRecursively();
}
} // namespace

BENCHMARK (loadEveryFactoryPreset)->Unit (benchmark::kMillisecond);

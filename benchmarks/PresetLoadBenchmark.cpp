#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

// Applying a preset on the message thread (or a host's program change): the chain rebuilt,
// every parameter set, and the analyzer's band matrix, the voice's kernels and the sequence
// read and built where they are not loaded already or kept from an earlier load (LoadCache).
namespace
{
// The built bundle's factory content and an empty user folder, removed afterwards.
struct FactoryRoots
{
    juce::File user = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("orvane_preset_load_bench", "", false);
    ScopedResourceRoots roots { juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), user };

    ~FactoryRoots() { user.deleteRecursively(); }
};

// Each iteration loads every factory preset once, in order, so each load changes analyzer, voice
// and chain from the one before. One instance throughout: from the second iteration on, it has
// met every preset before.
void loadEveryFactoryPreset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const FactoryRoots roots;
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const int count = p.getPresetStore().getPresetCount (0);

    if (count == 0)
        state.SkipWithError ("no factory presets");

    for (auto _ : state)
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize (p.loadPreset (0, i));

    state.SetItemsProcessed (state.iterations() * count);
    state.counters["kept_MiB"] = (double) p.getKeptLoadBytes() / (1 << 20);
}

// The same, each iteration by a new instance (made and prepared outside the timing): the first
// time each preset is met.
void loadEveryFactoryPresetFirstTime (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const FactoryRoots roots;
    int count = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<OrvaneAudioProcessor>();
        p->prepareToPlay (48000.0, 512);
        count = p->getPresetStore().getPresetCount (0);
        state.ResumeTiming();

        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize (p->loadPreset (0, i));

        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }

    if (count == 0)
        state.SkipWithError ("no factory presets");

    state.SetItemsProcessed (state.iterations() * count);
}

// Picking the current preset again: from the editor's browser (a load of the same preset), or
// the host's current program (which it may set again with any other parameter). The preset is
// the one with the longest kernels and a sequence.
void pickTheCurrentPresetAgain (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const FactoryRoots roots;
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto [bank, preset] = p.getPresetStore().locatePreset (p.getPresetStore().getBankName (0), "Pads/Ooh Aah Choir");

    if (! p.loadPreset (bank, preset))
        state.SkipWithError ("no such factory preset");

    const bool byHost = state.range (0) != 0;
    const int program = p.getCurrentProgram();

    for (auto _ : state)
    {
        if (byHost)
            p.setCurrentProgram (program);
        else
            benchmark::DoNotOptimize (p.loadPreset (bank, preset));
    }

    state.SetLabel (byHost ? "setCurrentProgram" : "loadPreset");
}
} // namespace

BENCHMARK (loadEveryFactoryPreset)->Unit (benchmark::kMillisecond);
BENCHMARK (loadEveryFactoryPresetFirstTime)->Unit (benchmark::kMillisecond);
BENCHMARK (pickTheCurrentPresetAgain)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

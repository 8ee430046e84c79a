/*
 * Times three rebuilds of the preset browser's views over a scratch user folder. BrowserBench
 * writes ten banks of N presets, then builds resource roots, a processor and a browser over that
 * folder. Each benchmark makes one fixture outside the timing loop and repeats only the rebuild
 * inside it.
 */
#include "browser/PresetManagerComponent.h"
#include "browser/PresetMenu.h"
#include "data/ResourceRoots.h"
#include "data/SharedPresets.h"
#include "processor/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

// The preset browser rebuilds its whole tree on every keystroke in its search box and after
// every change, and the preset selector builds its menu on every click: both against a user
// folder of ten banks of N presets, three folders deep.
namespace
{
struct BrowserBench
{
    explicit BrowserBench (int presetsPerBank)
    {
        // Each bank written once, whole (adding presets one by one rewrites the bank each time).
        const auto folder = user.getChildFile ("Presets");
        folder.createDirectory();

        for (int b = 0; b < 10; ++b)
        {
            PresetBank bank;
            bank.displayName = "Bank " + juce::String (b);
            bank.path = folder.getChildFile (PresetBank::fileNameFor (bank.displayName)).getFullPathName();
            bank.writable = true;

            for (int i = 0; i < presetsPerBank; ++i)
            {
                // Preset i sits in folder Group (i mod 7)/Set (i mod 5). Preset 12, for example,
                // is "Group 5/Set 2/Preset 12", so each bank spreads over 7 groups of up to 5
                // sets.
                const auto name = "Group " + juce::String (i % 7) + "/Set " + juce::String (i % 5) + "/Preset " + juce::String (i);
                auto* object = new juce::DynamicObject();
                object->setProperty ("name", name);
                object->setProperty ("params", new juce::DynamicObject());
                bank.appendPreset (name, juce::var (object));
            }

            juce::String error;
            bank.write (error);
        }

        // The factory root names a child that is never created here; the user root is the folder
        // just filled.
        roots = std::make_unique<ScopedResourceRoots> (user.getChildFile ("no factory"), user);
        processor = std::make_unique<OrvaneAudioProcessor>();
        browser = std::make_unique<PresetManagerComponent> (*processor);
    }

    // Teardown runs in reverse of construction: the browser was built on the processor, and the
    // roots are dropped before their folder is deleted.
    ~BrowserBench()
    {
        browser.reset();
        processor.reset();
        roots.reset();
        user.deleteRecursively();
    }

    // getNonexistentChildFile gives each fixture a folder that no earlier run left behind, so the
    // banks never mix with old files.
    juce::File user = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("orvane_browser_bench", "", false);
    std::unique_ptr<ScopedResourceRoots> roots;
    std::unique_ptr<OrvaneAudioProcessor> processor;
    std::unique_ptr<PresetManagerComponent> browser;
};

void rebuildTree (benchmark::State& state, const char* search)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    BrowserBench bench ((int) state.range (0));
    // Passing false sends no change message, so setting the text does not rebuild the tree itself;
    // the loop's rebuilds all run under this filter.
    bench.browser->getSearchBox().setText (search, false);

    for (auto _ : state)
        bench.browser->rebuildTree();

    // Counts every preset in the folder per pass: with N = 1000, ten banks give 10000 items per
    // iteration.
    state.SetItemsProcessed (state.iterations() * 10 * state.range (0));
}

void rebuildWholeTree (benchmark::State& state) { rebuildTree (state, ""); }
void rebuildSearchedTree (benchmark::State& state) { rebuildTree (state, "set 3/preset 1"); }

void buildPresetMenu (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    BrowserBench bench ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (orv::buildPresetMenu (*bench.processor).entries.size());

    state.SetItemsProcessed (state.iterations() * 10 * state.range (0));
}
} // namespace

// Each benchmark runs with 100 and with 1000 presets per bank.
BENCHMARK (rebuildWholeTree)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (rebuildSearchedTree)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (buildPresetMenu)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond);

#include "data/SequenceLibrary.h"
#include "data/SharedPresets.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

// What a user waits for in the preset browser: every change rewrites its whole bank, and a
// refresh rescans the folders. Presets carry all 142 parameters, as the browser saves them.
namespace
{
struct ScratchFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane_preset_bench", "", false);

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

// The process's resident memory now and at its peak since the peak was last reset, in MB
// (Linux; zero elsewhere).
double residentMegabytes (const char* key)
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind (key, 0) == 0)
            return std::stod (line.substr (std::string (key).size())) / 1024.0;

    return 0.0;
}

void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

juce::StringPairArray fullPreset (int seed)
{
    juce::StringPairArray pairs;

    for (int i = 0; i < 142; ++i)
        pairs.set ("Param" + juce::String (i), juce::String (0.001 * (seed * 142 + i), 6));

    pairs.set ("__FX_CHAIN__", "Chorus,Echo,Reverb,Compressor,Limiter");
    return pairs;
}

// One change (an overwrite) in a bank of N presets.
void changeInBankOf (benchmark::State& state)
{
    ScratchFolder scratch;
    SharedPresets store;
    juce::String error;
    const int bank = store.ensureBank ("Bench", scratch.folder, error);

    for (int i = 0; i < state.range (0); ++i)
        store.addPreset (bank, "P" + juce::String (i), fullPreset (i), error);

    int n = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (store.overwritePreset (bank, 0, fullPreset (++n), error));
}

// Rescanning a user folder of 20 banks of N presets (metadata only; presets are read later).
void rescanTwentyBanksOf (benchmark::State& state)
{
    ScratchFolder scratch;
    {
        SharedPresets maker;
        juce::String error;

        for (int b = 0; b < 20; ++b)
        {
            const int bank = maker.ensureBank ("Bank " + juce::String (b), scratch.folder, error);

            for (int i = 0; i < state.range (0); ++i)
                maker.addPreset (bank, "P" + juce::String (i), fullPreset (i), error);
        }
    }

    SharedPresets store;

    for (auto _ : state)
    {
        store.rescan ({}, scratch.folder);
        benchmark::DoNotOptimize (store.getNumBanks());
    }
}

// Saving one recorded sequence (10 s of 1025-bin frames) into a user bank that holds N.
void saveSequenceBesides (benchmark::State& state)
{
    ScratchFolder scratch;
    SequenceLibrary library;
    library.rescan ({}, scratch.folder);

    Sequence s;
    s.frames = 1700;
    s.bins = 1025;
    s.binSpacing = 21.5f;
    s.framePeriod = 5.8f;
    s.levels.assign ((size_t) s.frames * (size_t) s.bins, 100);
    s.normalise();

    juce::String error;

    for (int i = 0; i < state.range (0); ++i)
    {
        auto name = "S" + juce::String (i);
        library.saveUserSequence (name, "", s, error);
    }

    for (auto _ : state)
    {
        auto name = juce::String ("Bench");
        library.saveUserSequence (name, "", s, error);
        state.PauseTiming();
        library.deleteUserSequence (name, error);
        state.ResumeTiming();
    }
}

// Saving one short sequence into a user bank that holds a twenty-minute import (about 200000
// frames of 257 bins, near 50 MB of levels): the import's stored bytes only pass through.
// "peak_MB" is how far resident memory rose above what it was before each save.
void saveSequenceBesidesLongImport (benchmark::State& state)
{
    ScratchFolder scratch;
    SequenceLibrary library;
    library.rescan ({}, scratch.folder);

    Sequence import;
    import.frames = 206897;
    import.bins = 257;
    import.binSpacing = 46.875f;
    import.framePeriod = 5.8f;
    import.levels.resize ((size_t) import.frames * (size_t) import.bins);
    juce::Random random (7);

    for (auto& level : import.levels)
        level = (std::uint8_t) (96 + random.nextInt (48));

    import.normalise();

    juce::String error;
    auto importName = juce::String ("Imported/Long");

    if (! library.saveUserSequence (importName, "", import, error))
        state.SkipWithError (error.toRawUTF8());

    Sequence clip;
    clip.frames = 200;
    clip.bins = 257;
    clip.binSpacing = 46.875f;
    clip.framePeriod = 5.8f;
    clip.levels.assign ((size_t) clip.frames * (size_t) clip.bins, 100);
    clip.normalise();

    import = {};
    double peakGrowth = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto before = residentMegabytes ("VmRSS:");
        resetPeakResident();
        state.ResumeTiming();

        auto name = juce::String ("Clip");
        library.saveUserSequence (name, "", clip, error);

        state.PauseTiming();
        peakGrowth = juce::jmax (peakGrowth, residentMegabytes ("VmHWM:") - before);
        library.deleteUserSequence (name, error);
        state.ResumeTiming();
    }

    state.counters["peak_MB"] = peakGrowth;
}
} // namespace

BENCHMARK (changeInBankOf)->Arg (10)->Arg (100)->Arg (500)->Unit (benchmark::kMillisecond);
BENCHMARK (rescanTwentyBanksOf)->Arg (10)->Arg (100)->Unit (benchmark::kMillisecond);
BENCHMARK (saveSequenceBesides)->Arg (0)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (saveSequenceBesidesLongImport)->Unit (benchmark::kMillisecond);

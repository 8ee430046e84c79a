#include "ThreadCpuClock.h"
#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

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

// The calling thread on the first core it may run on, for a scope; threads it makes meanwhile
// inherit the core.
struct OnOneCore
{
    OnOneCore()
    {
        CPU_ZERO (&before);
        pthread_getaffinity_np (pthread_self(), sizeof (before), &before);
        cpu_set_t first;
        CPU_ZERO (&first);

        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET (cpu, &before))
            {
                CPU_SET (cpu, &first);
                break;
            }

        pthread_setaffinity_np (pthread_self(), sizeof (first), &first);
    }

    ~OnOneCore() { pthread_setaffinity_np (pthread_self(), sizeof (before), &before); }

    OnOneCore (const OnOneCore&) = delete;
    OnOneCore& operator= (const OnOneCore&) = delete;

    cpu_set_t before;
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

// A program change asked on an audio thread (a host turning a MIDI program change into one): only
// the call is timed, on that thread; the load it asks for runs on the plug-in's loading thread,
// and each iteration waits for it before the next, stepping through every program. The audio
// thread has normal priority, as in a host without real-time rights, where the scheduler could
// hand the woken loading thread the asking thread's core. With the argument 1 the whole instance
// (its loading thread included) and the audio thread share one core, as on a busy or small
// machine; "worst_us" is the longest single call.
void programChangeOnTheAudioThread (benchmark::State& state)
{
    const bool oneCore = state.range (0) != 0;
    std::optional<OnOneCore> pinned;

    if (oneCore)
        pinned.emplace();

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const FactoryRoots roots;
        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        const int programs = p.getNumPrograms();
        juce::StringArray presets;

        for (int i = 0; i < programs; ++i)
            presets.add (p.getProgramName (i).fromFirstOccurrenceOf (" / ", false, false));

        // The audio thread: one block, to be an audio thread, then a program change each time it
        // is asked for one.
        std::atomic<int> asked { -1 };
        std::atomic<bool> stop { false }, done { false };
        std::atomic<double> took { 0.0 };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            buffer.clear();
            p.processBlock (buffer, midi);

            while (! stop.load())
            {
                if (const int program = asked.exchange (-1); program >= 0)
                {
                    const auto start = std::chrono::steady_clock::now();
                    p.setCurrentProgram (program);
                    took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                    done = true;
                }

                std::this_thread::yield();
            }
        });

        int next = 1;
        double worst = 0.0;

        for (auto _ : state)
        {
            done = false;
            asked = next;

            while (! done.load())
                std::this_thread::yield();

            state.SetIterationTime (took.load());
            worst = std::max (worst, took.load());

            while (p.getCurrentPresetName() != presets[next])
                std::this_thread::sleep_for (std::chrono::microseconds (100));

            next = (next + 1) % programs;
        }

        stop = true;
        audio.join();
        state.counters["worst_us"] = worst * 1.0e6;
        state.SetLabel (oneCore ? "one core" : "all cores");
    }
}

// A state saved on an audio thread, with the instance, its loading thread and the saving thread
// pinned to one core. Each iteration asks for the next program on that thread and saves: once the
// program has loaded, with nothing asked (Arg 0), or right after the ask, while the loading thread
// has the load to make (Arg 1). Each iteration times one save;
// "worst_us" is the worst of them. The save waits for no load, so the two cost the same.
void saveOnTheAudioThread (benchmark::State& state)
{
    const bool afterAnAsk = state.range (0) != 0;
    const OnOneCore pinned;

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const FactoryRoots roots;
        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.setCurrentProgram (1);
        const int programs = p.getNumPrograms();
        juce::StringArray presets;

        for (int i = 0; i < programs; ++i)
            presets.add (p.getProgramName (i).fromFirstOccurrenceOf (" / ", false, false));

        std::atomic<int> asked { -1 };
        std::atomic<bool> stop { false }, done { false };
        std::atomic<double> took { 0.0 }, cpu { 0.0 };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::MemoryBlock saved;
            buffer.clear();
            p.processBlock (buffer, midi);

            while (! stop.load())
            {
                if (const int program = asked.exchange (-1); program >= 0)
                {
                    // The same load in both: made before the save, or pending during it.
                    p.setCurrentProgram (program);

                    if (! afterAnAsk)
                        while (p.getCurrentPresetName() != presets[program])
                            std::this_thread::sleep_for (std::chrono::microseconds (100));

                    const auto start = std::chrono::steady_clock::now();
                    const auto cpuStart = threadCpuSeconds();
                    p.getStateInformation (saved);
                    cpu = threadCpuSeconds() - cpuStart;
                    took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                    done = true;
                }

                std::this_thread::yield();
            }
        });

        int next = 2;
        double worst = 0.0, cpuTotal = 0.0;

        for (auto _ : state)
        {
            done = false;
            asked = next;

            while (! done.load())
                std::this_thread::yield();

            state.SetIterationTime (took.load());
            worst = std::max (worst, took.load());
            cpuTotal += cpu.load();

            while (p.getCurrentPresetName() != presets[next])
                std::this_thread::sleep_for (std::chrono::microseconds (100));

            next = 1 + next % (programs - 1);
        }

        stop = true;
        audio.join();
        state.counters["worst_us"] = worst * 1.0e6;
        state.counters["cpu_us"] = 1.0e6 * cpuTotal / (double) state.iterations();
        state.SetLabel (afterAnAsk ? "right after an ask, one core" : "nothing asked, one core");
    }
}
} // namespace

BENCHMARK (loadEveryFactoryPreset)->Unit (benchmark::kMillisecond);
// One iteration per program but the first: "worst_us" is the worst of one step through them.
BENCHMARK (programChangeOnTheAudioThread)->Arg (0)->Arg (1)->Iterations (16)->Repetitions (5)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (loadEveryFactoryPresetFirstTime)->Unit (benchmark::kMillisecond);
BENCHMARK (pickTheCurrentPresetAgain)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (saveOnTheAudioThread)->Arg (0)->Arg (1)->Iterations (16)->Repetitions (5)->UseManualTime()->Unit (benchmark::kMicrosecond);

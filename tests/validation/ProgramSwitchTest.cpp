#include "ValidationHarness.h"
#include "support/FakeComponentHandler.h"
#include "support/HostedPlugin.h"
#include "support/ScopedRealtime.h"
#include "support/Waiting.h"

#include <algorithm>
#include <chrono>
#include <thread>

// The host switches programs (the factory presets, each with its own analyzer, voice,
// sequence and chain) on its message thread while the instance processes: each program plays
// for a couple of blocks before the next.
TEST (ProgramSwitch, EveryProgramWhileProcessingConcurrently)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    ASSERT_GT (plugin.getNumPrograms(), 10);
    plugin.prepareToPlay (48000.0, 256);

    BackgroundAudio audio (plugin, 12, false);

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
        {
            plugin.setCurrentProgram (i);
            EXPECT_EQ (plugin.getCurrentProgram(), i);
            ASSERT_TRUE (audio.waitForBlocks (2)) << "the blocks stopped";
        }

    EXPECT_TRUE (audio.finish());
    plugin.releaseResources();
}

// A program change on a thread of the host's, then values set and a state restored before the
// next block: that block, processed or bypassed, reports them again to the host's wrapper from
// the audio thread, and neither allocates nor waits for a lock doing so.
TEST (ProgramSwitch, TheBlockAfterAProgramChangeOnAnotherThreadReportsWithoutAllocatingOrWaiting)
{
    ValidationFolders folders;
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    ASSERT_GT (p.getNumPrograms(), 10);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    ValidationSignals signals (77);
    AudioThreadWatch::Counts measured;

    // The first round warms up (first use may allocate); the others are measured.
    for (int round = 0; round < 6; ++round)
    {
        std::thread host ([&p, round] { p.setCurrentProgram (1 + round); });
        host.join();
        setRealValue (p, "VocRel", 80.0f);
        setRealValue (p, "FilterCut", 0.4f);

        if (round % 2 == 1)
            p.setStateInformation (saved.getData(), (int) saved.getSize());

        AudioThreadWatch::reset();

        // The host's bypass may be on: a bypassed block reports them as well.
        for (int block = 0; block < 3; ++block)
        {
            signals.fillNoise (buffer, 2, 0.3f);
            AudioThreadWatch::ScopedCallback callback;

            if ((round + block) % 2 == 0)
                p.processBlock (buffer, midi);
            else
                p.processBlockBypassed (buffer, midi);
        }

        if (round > 0)
        {
            measured.allocations += AudioThreadWatch::counts().allocations;
            measured.contendedLocks += AudioThreadWatch::counts().contendedLocks;
        }

        if (AudioThreadWatch::counts().allocations + AudioThreadWatch::counts().contendedLocks > 0)
            AudioThreadWatch::printRecorded ("block after a program change");
    }

    if (! AudioThreadWatch::isActive())
        return; // a sanitizer build: no watch, so no allocation or lock figures to check

    EXPECT_EQ (measured.allocations, 0u);
    EXPECT_EQ (measured.contendedLocks, 0u);
}

// A host thread changes the program, then sets values while an audio thread runs blocks; the
// host's handler holds each value the plug-in tells it back until a block has ended, as a host
// whose handler waits for its own audio thread. The blocks neither wait for a lock nor
// allocate, and one ends while each value is held.
TEST (ProgramSwitch, ValuesSetOnTheHostsThreadConcurrentlyWithBlocksAfterAProgramChangeNeverMakeThemWait)
{
    ValidationFolders folders;
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    ASSERT_GT (p.getNumPrograms(), 10);

    std::atomic<bool> holding { false };
    std::atomic<int> blocksEnded { 0 }, held { 0 }, blockEndedWhileHeld { 0 };
    FakeComponentHandler handler;
    handler.whileEditing = [&]
    {
        if (! holding.load())
            return;

        ++held;
        const int before = blocksEnded.load();

        if (waiting::waitUntil ([&] { return blocksEnded.load() > before; }))
            ++blockEndedWhileHeld;
    };
    p.setIComponentHandler (&handler);

    std::atomic<bool> stop { false }, measuring { false };
    AudioThreadWatch::Counts measured;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        ValidationSignals signals (41);

        while (! stop.load())
        {
            signals.fillNoise (buffer, 2, 0.3f);
            const bool measure = measuring.load();

            if (measure)
                AudioThreadWatch::reset();

            {
                AudioThreadWatch::ScopedCallback callback;
                const juce::ScopedLock lock (p.getCallbackLock()); // as a host's wrapper takes it
                p.processBlock (buffer, midi);
            }

            if (measure)
            {
                measured.allocations += AudioThreadWatch::counts().allocations;
                measured.contendedLocks += AudioThreadWatch::counts().contendedLocks;

                if (AudioThreadWatch::counts().allocations + AudioThreadWatch::counts().contendedLocks > 0)
                    AudioThreadWatch::printRecorded ("block while the host sets values");
            }

            ++blocksEnded;
        }
    });

    // The first round warms up; the host's handler holds values in the others.
    for (int round = 0; round < 3; ++round)
    {
        std::thread host ([&p, &holding, &measuring, &blocksEnded, round]
        {
            // The load's own swaps under the callback lock are not what is measured: no block
            // that started measuring is still running when it begins.
            const int before = blocksEnded.load();
            waiting::waitUntil ([&] { return blocksEnded.load() > before + 1; });
            p.setCurrentProgram (1 + round);
            holding = round > 0;
            measuring = round > 0;
            setRealValue (p, "VocRel", 80.0f + (float) round);
            setRealValue (p, "FilterCut", 0.4f);
            setRealValue (p, "OutputGain", 0.6f);
            holding = false;
            measuring = false;
        });
        host.join();
    }

    stop = true;
    audio.join();
    p.setIComponentHandler (nullptr);

    EXPECT_GT (held.load(), 0) << "the host's handler never held a value";
    EXPECT_EQ (blockEndedWhileHeld.load(), held.load());

    if (! AudioThreadWatch::isActive())
        return; // a sanitizer build: no watch

    EXPECT_EQ (measured.allocations, 0u);
    EXPECT_EQ (measured.contendedLocks, 0u);
}

namespace
{
// What a block plays, as far as a program decides it: every value pushed to the engine, the
// analyzer's band count and the chain. Read on the audio thread under the callback lock.
struct Playing
{
    std::vector<float> values;
    int bands = 0;
    juce::StringArray chain;
    const void* kernels = nullptr; // which voice's kernels play (not compared: each instance builds its own)

    static Playing pushed (OrvaneAudioProcessor& p)
    {
        Playing now;

        for (int i = 0; i < kNumParameters; ++i)
            now.values.push_back (p.getParameterCache().getLastSent (i));

        now.bands = p.getAnalyzer().getNumBands();
        now.chain = p.getRack().getChainNames();
        now.kernels = p.getVoiceKernels();
        return now;
    }

    // What the processor holds once loaded (the message thread's view of a program).
    static Playing held (OrvaneAudioProcessor& p)
    {
        Playing now;

        for (int i = 0; i < kNumParameters; ++i)
            now.values.push_back (p.getParameters()[i]->getValue());

        now.bands = p.getAnalyzer().getNumBands();
        now.chain = p.getFxChainNames();
        return now;
    }

    bool operator== (const Playing& other) const
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (! (std::abs (values[i] - other.values[i]) <= 1.0e-6f))
                return false;

        return bands == other.bands && chain == other.chain;
    }
};

// Blocks of noise through the processor under its callback lock, as a host's wrapper runs them;
// each gives what it played.
struct WrappedBlocks
{
    WrappedBlocks (OrvaneAudioProcessor& processor, int seed) : p (processor), signals (seed) {}

    Playing operator()()
    {
        signals.fillNoise (buffer, 2, 0.3f);
        const juce::ScopedLock lock (p.getCallbackLock());
        p.processBlock (buffer, midi);
        return Playing::pushed (p);
    }

    OrvaneAudioProcessor& p;
    ValidationSignals signals;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
};
} // namespace

// A host that turns MIDI program changes into program changes on its processing thread (as
// Ardour does, just before the process call) steps a fresh instance through every program. Each
// call returns without allocating, taking any lock or calling the host; the old program plays
// whole until the loading thread swaps the new one in at a block's start, and once the instance
// reports the new preset current, the next block plays it. The call times are printed for
// reading; the benchmark `programChangeOnTheAudioThread` carries the speed figure.
TEST (ProgramSwitch, ProgramChangesAskedOnTheAudioThreadLoadConcurrentlyAndSwapInWhole)
{
    ValidationFolders folders;
    OrvaneAudioProcessor reference, p;
    reference.prepareToPlay (48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    const int programs = p.getNumPrograms();
    ASSERT_GT (programs, 10);

    // Each program as it plays once loaded, and its preset's name.
    std::vector<Playing> wanted;
    juce::StringArray presetNames;

    for (int i = 0; i < programs; ++i)
    {
        reference.setCurrentProgram (i);
        wanted.push_back (Playing::held (reference));
        presetNames.add (reference.getCurrentPresetName());
    }

    FakeComponentHandler handler;
    p.setIComponentHandler (&handler);

    AudioThreadWatch::Counts asking;
    std::vector<double> callMs;
    std::vector<int> blocksToLoad;
    juce::StringArray failures;

    std::thread audio ([&]
    {
        WrappedBlocks block (p, 23);
        auto before = block();

        for (int i = 0; i < programs && failures.isEmpty(); ++i)
        {
            const void* kernelsBefore = block().kernels;
            AudioThreadWatch::reset();
            int shown = -1;
            std::chrono::steady_clock::duration took {};
            {
                AudioThreadWatch::ScopedCallback callback;
                const auto start = std::chrono::steady_clock::now();
                p.setCurrentProgram (i);
                took = std::chrono::steady_clock::now() - start;
                shown = p.getCurrentProgram();
            }

            callMs.push_back (std::chrono::duration<double, std::milli> (took).count());

            const auto counts = AudioThreadWatch::counts();
            asking.allocations += counts.allocations;
            asking.contendedLocks += counts.contendedLocks;
            asking.locks += counts.locks;

            if (counts.allocations + counts.contendedLocks > 0)
                AudioThreadWatch::printRecorded ("program change on the audio thread");

            if (shown != i)
                failures.add ("program " + juce::String (i) + " asked, " + juce::String (shown) + " reported");

            // Blocks until the new program plays: each plays the old one or the new one whole.
            int blocks = 0;
            const bool loaded = waiting::waitUntil ([&]
            {
                const bool reportedCurrent = p.getCurrentPresetName() == presetNames[i];
                const auto now = block();
                ++blocks;

                if (now == wanted[(size_t) i])
                    return true;

                if (! (now == before) || now.kernels != kernelsBefore)
                    failures.add ("program " + juce::String (i) + ": a block played part of each program");
                else if (reportedCurrent)
                    failures.add ("program " + juce::String (i) + ": reported current, still not playing");

                return ! failures.isEmpty();
            });

            if (! loaded || ! failures.isEmpty())
            {
                failures.add ("program " + juce::String (i) + " never played");
                return;
            }

            blocksToLoad.push_back (blocks);
            before = wanted[(size_t) i];
        }
    });

    audio.join();
    p.setIComponentHandler (nullptr);
    EXPECT_EQ (failures.joinIntoString ("; "), "");
    EXPECT_EQ (handler.edits.load(), 0) << "the host was called";
    EXPECT_EQ (p.getCurrentProgram(), programs - 1);

    if (! callMs.empty())
    {
        std::sort (callMs.begin(), callMs.end());
        std::printf ("program changes on the audio thread: median %.4f ms, longest %.4f ms; blocks until played: %d to %d\n",
                     callMs[callMs.size() / 2], callMs.back(), *std::min_element (blocksToLoad.begin(), blocksToLoad.end()),
                     *std::max_element (blocksToLoad.begin(), blocksToLoad.end()));
    }

    if (! AudioThreadWatch::isActive())
        return; // a sanitizer build: no watch

    EXPECT_EQ (asking.allocations, 0u);
    EXPECT_EQ (asking.contendedLocks, 0u);
    EXPECT_EQ (asking.locks, 0u);
}

// A host's real-time audio thread that has not run a block yet (a host may start new audio
// threads after an engine restart, or run the instance on whichever of them is free) asks for a
// program: the call only asks, with no allocation, lock or host call. Then, as JUCE's client
// applies a process call's parameter changes before the block, the host's value of a parameter
// the load would tell back reaches the plug-in there, and the block runs: neither calls the host.
// Once the program is reported current, the next block plays it.
TEST (ProgramSwitch, OnARealtimeThreadBeforeItsFirstBlockAProgramChangeOnlyAsksCallsNoHostAndLoadsConcurrently)
{
    ValidationFolders folders;
    OrvaneAudioProcessor reference, p;
    p.prepareToPlay (48000.0, 256);
    const int program = 6;
    reference.setCurrentProgram (program);
    const auto wanted = Playing::held (reference);
    const auto wantedName = reference.getCurrentPresetName();

    FakeComponentHandler handler;
    p.setIComponentHandler (&handler);
    auto* gain = p.getValueTreeState().getParameter ("OutputGain");

    bool granted = false, played = false;
    int shown = -1, editsAsking = -1, editsInFirstCall = -1;
    double callMs = 0.0;
    AudioThreadWatch::Counts asking;

    std::thread audio ([&]
    {
        const ScopedRealtime realtime;

        if (! (granted = realtime.granted))
            return;

        AudioThreadWatch::reset();
        {
            AudioThreadWatch::ScopedCallback callback;
            const auto start = std::chrono::steady_clock::now();
            p.setCurrentProgram (program);
            callMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            shown = p.getCurrentProgram();
        }
        asking = AudioThreadWatch::counts();

        if (asking.allocations + asking.contendedLocks > 0)
            AudioThreadWatch::printRecorded ("program change on a real-time thread before its first block");

        editsAsking = handler.edits.load();

        WrappedBlocks block (p, 3);

        gain->setValueNotifyingHost (0.3f);
        block();
        editsInFirstCall = handler.edits.load() - editsAsking;

        // The program's values, but the gain, should the host's value have come after the load.
        played = waiting::waitUntil ([&]
        {
            const bool current = p.getCurrentPresetName() == wantedName;
            auto now = block();
            now.values[(size_t) gain->getParameterIndex()] = wanted.values[(size_t) gain->getParameterIndex()];
            return current && now == wanted;
        });
    });
    audio.join();
    p.setIComponentHandler (nullptr);

    if (! granted)
        GTEST_SKIP() << "this machine refuses a real-time thread";

    std::printf ("program change on a real-time thread before its first block: %.4f ms\n", callMs);
    EXPECT_EQ (shown, program);
    EXPECT_EQ (editsAsking, 0) << "the host was called from the audio thread";
    EXPECT_EQ (editsInFirstCall, 0) << "the host was called from inside the thread's first process call";
    EXPECT_TRUE (played) << "the program never played";

    if (! AudioThreadWatch::isActive())
        return; // a sanitizer build: no watch

    EXPECT_EQ (asking.allocations, 0u);
    EXPECT_EQ (asking.contendedLocks, 0u);
    EXPECT_EQ (asking.locks, 0u);
}

#include "ValidationHarness.h"
#include "support/FakeComponentHandler.h"
#include "support/HostedPlugin.h"
#include "support/Waiting.h"

#include <thread>

// The host switches programs (the factory presets, each with its own analyzer, voice,
// sequence and chain) on its message thread while the instance processes.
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
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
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

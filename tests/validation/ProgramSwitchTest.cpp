#include "ValidationHarness.h"
#include "support/HostedPlugin.h"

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

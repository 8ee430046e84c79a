/*
 * Runs two concurrency tests that judge health by each block's peak staying below 1e3. The first
 * keeps one hosted instance processing noise and notes on an audio thread while six more hosted
 * instances are created, prepared, run one silent block, released and destroyed on the test
 * thread. The second has four threads each build three processors in turn and process twenty noisy
 * blocks through each.
 */
#include "ValidationHarness.h"
#include "support/HostedPlugin.h"

#include <thread>

// Hosted instances are made and destroyed on the message thread, as VST3 requires, while
// another instance keeps processing on an audio thread.
TEST (InstanceChurn, HostedInstancesComeAndGoConcurrentWithProcessing)
{
    HostedPlugin playing (48000.0, 256);
    ASSERT_NE (playing.instance, nullptr) << playing.error;
    playing.instance->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false }, healthy { true };
    std::thread audio ([&]
    {
        ValidationSignals signals (8);
        std::array<bool, 128> down {};
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (! stop)
        {
            signals.fillNoise (buffer, 2, 0.3f);
            midi.clear();
            signals.addNotes (midi, 256, down, 0.2f);
            playing.instance->processBlock (buffer, midi);

            // Written as a negated comparison so that a NaN peak, for which every comparison is
            // false, also marks the run unhealthy.
            if (! (peakOf (buffer) < 1.0e3f))
                healthy = false;
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        HostedPlugin passing (48000.0, 256);
        ASSERT_NE (passing.instance, nullptr) << passing.error;
        passing.instance->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        passing.instance->processBlock (buffer, midi);
        passing.instance->releaseResources();
    }

    // The audio lambda captures playing by reference, so it must be stopped and joined before the
    // instance is released or destroyed.
    stop = true;
    audio.join();
    EXPECT_TRUE (healthy);
    playing.instance->releaseResources();
}

// Processors made and destroyed on several threads at once share the process-wide tables
// and preset store; each must find them whole.
TEST (InstanceChurn, ProcessorsCreatedAndDestroyedConcurrently)
{
    ValidationFolders folders;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&failures, t]
        {
            for (int round = 0; round < 3; ++round)
            {
                OrvaneAudioProcessor p;
                // Each thread prepares at its own rate: t = 0 gives 44100 Hz, t = 3 gives 58500
                // Hz.
                p.prepareToPlay (44100.0 + 4800.0 * t, 128);
                juce::AudioBuffer<float> buffer (2, 128);
                juce::MidiBuffer midi;
                // Only the first block carries this note-on, because midi is cleared after every
                // processBlock.
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + t, 1.0f), 0);

                for (int b = 0; b < 20; ++b)
                {
                    ValidationSignals (t).fillNoise (buffer, 2, 0.3f);
                    p.processBlock (buffer, midi);
                    midi.clear();

                    if (! (peakOf (buffer) < 1.0e3f))
                        ++failures;
                }
            }
        });

    for (auto& thread : threads)
        thread.join();

    // Counts blocks from all threads whose peak was NaN or at least 1e3.
    EXPECT_EQ (failures.load(), 0);
}

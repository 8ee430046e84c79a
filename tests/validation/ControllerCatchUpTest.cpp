#include "ValidationHarness.h"
#include "support/FakeVst3Client.h"
#include "support/Waiting.h"

#include <thread>

// JUCE's VST3 client around the processor, in this process, and a program picked on a thread of
// the host's: the client's edit controller is brought up to date there, and each parameter object
// set is watched until its parameter next takes a value. The host's next values come with a
// process call, on the audio thread, as JUCE's client applies them there. Setting them takes no
// lock more than the same values set with no catch-up under way (none of JUCE's test of the
// message thread, which takes a lock), and neither they nor the block allocate or wait for a lock.
TEST (ControllerCatchUp, HostValuesOnTheAudioThreadWhileObjectsAreWatchedTakeNoLockOfTheirOwn)
{
    ValidationFolders folders;
    OrvaneAudioProcessor p;
    FakeVst3Client client (p);
    FakeVst3Host host (client, FakeVst3Host::HandlerSet::afterConnecting,
                       [&p] (Steinberg::FUnknown* handler) { p.setIComponentHandler (handler); });
    p.prepareToPlay (48000.0, 256);
    ASSERT_GT (p.getNumPrograms(), 8);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    ValidationSignals signals (91);
    const auto& parameters = p.getParameters();

    // On a fresh audio thread: a block (the thread counts as an audio thread from its first
    // samples), then, watched, the host's values as JUCE's client applies them and a block: what
    // each did.
    const auto onAudioThread = [&] (const std::vector<std::pair<int, float>>& values, AudioThreadWatch::Counts& sets,
                                    AudioThreadWatch::Counts& block)
    {
        std::thread audio ([&]
        {
            signals.fillNoise (buffer, 2, 0.3f);
            p.processBlock (buffer, midi);
            AudioThreadWatch::reset();

            {
                AudioThreadWatch::ScopedCallback callback;

                for (const auto& [index, value] : values)
                    FakeVst3Client::setFromProcessCall (*parameters[index], value);
            }

            sets = AudioThreadWatch::counts();

            if (sets.allocations + sets.contendedLocks > 0)
                AudioThreadWatch::printRecorded ("host values while objects are watched");

            AudioThreadWatch::reset();
            signals.fillNoise (buffer, 2, 0.3f);

            {
                AudioThreadWatch::ScopedCallback callback;
                p.processBlock (buffer, midi);
            }

            block = AudioThreadWatch::counts();
        });
        audio.join();
    };

    std::uint64_t locksWatched = 0, locksUnwatched = 0;
    AudioThreadWatch::Counts measured;

    // The first round warms up (first use may allocate); the others are measured.
    for (int round = 0; round < 4; ++round)
    {
        std::vector<float> before;

        for (auto* parameter : parameters)
            before.push_back (parameter->getValue());

        std::thread pick ([&p, round] { p.setCurrentProgram (1 + round); });
        pick.join();

        // Every value the program changed: its object was set by the catch-up, and is watched.
        std::vector<std::pair<int, float>> loadedValues, hostsValues;

        for (int i = 0; i < juce::jmin (parameters.size(), kNumParameters); ++i)
        {
            const float value = parameters[i]->getValue();

            if (i == ParamIndex::mpeEnable || std::abs (value - before[(size_t) i]) < 1.0e-6f)
                continue;

            ASSERT_NEAR (client.getParamNormalized (clientParameterId (*parameters[i])), value, 1.0e-6) << "not caught up";
            loadedValues.emplace_back (i, value);
            hostsValues.emplace_back (i, value < 0.5f ? value + 0.25f : value - 0.25f);
        }

        ASSERT_FALSE (hostsValues.empty()) << "the program changed no value";
        AudioThreadWatch::Counts watchedSets, block;
        onAudioThread (hostsValues, watchedSets, block);

        // The host sets each back on its own thread through the controller (which still holds the
        // loaded value: JUCE's client keeps a value from a process call to itself), by way of
        // another value, so that no object is watched after; then the same values again on the
        // audio thread, with nothing watched.
        std::thread hostThread ([&]
        {
            for (const auto& [index, value] : loadedValues)
            {
                const auto id = clientParameterId (*parameters[index]);
                host.setByHost (id, value < 0.5f ? value + 0.125f : value - 0.125f);
                host.setByHost (id, value);
            }
        });
        hostThread.join();
        auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { ran->store (true); });
        ASSERT_TRUE (waiting::pumpUntil ([&] { return ran->load(); }));

        AudioThreadWatch::Counts laterSets, laterBlock;
        onAudioThread (hostsValues, laterSets, laterBlock);

        if (round > 0)
        {
            locksWatched += watchedSets.locks;
            locksUnwatched += laterSets.locks;

            for (const auto& counts : { watchedSets, block, laterSets, laterBlock })
            {
                measured.allocations += counts.allocations;
                measured.contendedLocks += counts.contendedLocks;
            }
        }
    }

    if (! AudioThreadWatch::isActive())
        return; // a sanitizer build: no watch, so no allocation or lock figures to check

    EXPECT_EQ (locksWatched, locksUnwatched) << "locks taken for values set while their objects were watched";
    EXPECT_EQ (measured.allocations, 0u);
    EXPECT_EQ (measured.contendedLocks, 0u);
}

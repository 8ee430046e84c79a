// Program changes against the host's lifecycle and the threads it calls from: a release or a
// prepare at any moment of a load on the loading thread, a program asked just before a
// release, a fresh instance on a thread that rendered another, the message thread after it made
// process calls, and the host's values while a load tells its own.
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"
#include "support/ProgramValues.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace preset_loads_test
{
namespace
{
void processBlock (OrvaneAudioProcessor& p, int numSamples = 256)
{
    processLockedBlock (p, numSamples);
}

// A program as it plays once loaded, read from an instance of its own.
struct Program
{
    int index = -1;
    juce::String presetName;
    juce::StringArray chain;
    std::vector<float> values;
};

Program programAt (int index)
{
    OrvaneAudioProcessor reference;
    reference.setCurrentProgram (index);
    return { index, reference.getCurrentPresetName(), reference.getFxChainNames(), heldValues (reference) };
}

// The programs whose chains hold a module that `chain` lacks, so that loading one makes modules.
std::vector<int> programsWithNewModules (const juce::StringArray& chain)
{
    std::vector<int> found;
    OrvaneAudioProcessor reference;

    for (int i = 1; i < reference.getNumPrograms(); ++i)
    {
        reference.setCurrentProgram (i);

        for (const auto& name : reference.getFxChainNames())
            if (! chain.contains (name))
            {
                found.push_back (i);
                break;
            }
    }

    return found;
}

struct ChainState
{
    bool prepared = false;
    double rate = 0.0;
    int block = 0;
    juce::StringArray names;
};

ChainState chainOf (OrvaneAudioProcessor& p)
{
    const juce::ScopedLock lock (p.getCallbackLock());
    auto& rack = p.getRack();
    return { rack.isPrepared(), rack.getSampleRate(), rack.getBlockSize(), rack.getChainNames() };
}
} // namespace

// A program asked on the audio thread just before the host releases the plug-in: once the
// release returns nothing prepares the chain, a state saved meanwhile holds that program (the
// save loads it, leaving the chain released), and after the next prepare, at another rate and
// block size, it plays. The same without the save: the loading thread loads it after the prepare.
TEST (PresetLoadsConcurrent, AProgramAskedBeforeAReleaseLeavesTheChainReleasedAndPlaysAfterTheNextPrepare)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto candidates = programsWithNewModules (p.getFxChainNames());
    ASSERT_GE (candidates.size(), 2u);

    double rate = 48000.0;

    for (const bool saveWhileReleased : { true, false })
    {
        const auto wanted = programAt (candidates[saveWhileReleased ? 0 : 1]);

        // Asked on a thread that has processed samples: it only asks.
        std::thread audio ([&]
        {
            processBlock (p);
            p.setCurrentProgram (wanted.index);
        });
        audio.join();
        EXPECT_EQ (p.getCurrentProgram(), wanted.index);

        p.releaseResources();
        EXPECT_FALSE (chainOf (p).prepared) << "released";

        if (saveWhileReleased)
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            const auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (state, nullptr);
            EXPECT_EQ (state->getStringAttribute ("presetName"), wanted.presetName);
            EXPECT_EQ (state->getStringAttribute ("fxChain"), wanted.chain.joinIntoString (","));
            EXPECT_EQ (p.getCurrentPresetName(), wanted.presetName);
            EXPECT_EQ (chainOf (p).names, wanted.chain);
            EXPECT_FALSE (chainOf (p).prepared) << "the chain was prepared again after the release";
        }

        rate = rate == 48000.0 ? 96000.0 : 44100.0;
        p.prepareToPlay (rate, 512);
        ASSERT_TRUE (waiting::waitUntil ([&] { return p.getCurrentPresetName() == wanted.presetName; })) << "never loaded";

        const auto chain = chainOf (p);
        EXPECT_TRUE (chain.prepared);
        EXPECT_EQ (chain.rate, rate);
        EXPECT_EQ (chain.block, 512);
        EXPECT_EQ (chain.names, wanted.chain);
        processBlock (p, 512);
        EXPECT_EQ (firstDifference (pushedValues (p), wanted.values), "") << "the first block after the prepare";
        EXPECT_EQ (p.getCurrentProgram(), wanted.index);
    }
}

// While the host has the plug-in released, the chain changes as the editor, a state restore or a
// program change on the message thread asks, but nothing prepares it (a prepare allocates the
// echo's lines and the rest) until the host prepares the plug-in again, which prepares it whole.
TEST (PresetLoadsConcurrent, NothingPreparesAReleasedChainUntilTheNextPrepare)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto program = programAt (programsWithNewModules (p.getFxChainNames()).front());

    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<juce::StringArray()> expected;
    };

    auto withBass = p.getFxChainNames();
    withBass.add ("Bass");

    const Case cases[] = {
        { "a module added", [&] { p.addModule ("Bass"); }, [&] { return withBass; } },
        { "a state restored", [&] { restoreFxChain (p, "EQ,Vowel,Echo"); }, [] { return juce::StringArray { "EQ", "Vowel", "Echo" }; } },
        { "a program changed", [&] { p.setCurrentProgram (program.index); }, [&] { return program.chain; } },
    };

    for (const auto& c : cases)
    {
        p.releaseResources();
        c.change();

        const auto released = chainOf (p);
        EXPECT_EQ (released.names, c.expected()) << c.name;
        EXPECT_FALSE (released.prepared) << c.name << ": the released chain was prepared";

        p.prepareToPlay (44100.0, 128);
        const auto prepared = chainOf (p);
        EXPECT_TRUE (prepared.prepared && prepared.rate == 44100.0 && prepared.block == 128) << c.name;
    }
}

// The host deactivates and activates the plug-in (release, then prepare at another rate or
// block size) at every moment of loads the audio thread asks for, from before the loading thread
// takes a request to after its swap, while blocks run until the host stops them for the
// prepare. Nothing crashes or races (the ThreadSanitizer build runs this); after each release
// the chain stays released until the prepare, which leaves it prepared for its own rate and
// block size; the last program asked plays in the end.
TEST (PresetLoadsConcurrent, ReleasesAndPreparesAtAnyMomentOfALoadNeverMeetTheLoadingThread)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const int programs = p.getNumPrograms();
    ASSERT_GT (programs, 10);

    std::atomic<int> askNext { -1 }, asked { 0 };
    std::atomic<bool> stop { false }, pause { false }, paused { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        juce::Random random (5);

        while (! stop.load())
        {
            if (pause.load())
            {
                paused = true;
                waiting::waitUntil ([&] { return ! pause.load() || stop.load(); });
                paused = false;
                continue;
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));

            {
                const juce::ScopedLock lock (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }

            if (const int program = askNext.exchange (-1); program >= 0)
            {
                p.setCurrentProgram (program);
                ++asked;
            }
        }
    });

    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blocks[] = { 64, 256, 1024 };
    int failures = 0, lastAsked = -1;

    for (int round = 0; round < 240 && failures == 0; ++round)
    {
        const int before = asked.load();
        lastAsked = 1 + round % (programs - 1);
        askNext = lastAsked;
        ASSERT_TRUE (waiting::waitUntil ([&] { return asked.load() > before; }));

        // From at once to a few milliseconds on: before, during and after the load and its swap.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds ((round * 53) % 3000);

        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();

        p.releaseResources();

        if (chainOf (p).prepared)
        {
            ++failures;
            ADD_FAILURE() << "round " << round << ": the chain is prepared right after the release";
        }

        // A host stops its blocks before it prepares the plug-in again.
        pause = true;
        ASSERT_TRUE (waiting::waitUntil ([&] { return paused.load(); }));

        EXPECT_FALSE (chainOf (p).prepared) << "round " << round << ": the chain was prepared again after the release";

        const double rate = rates[round % 3];
        const int block = blocks[(round / 3) % 3];
        p.prepareToPlay (rate, block);
        const auto chain = chainOf (p);

        if (! chain.prepared || chain.rate != rate || chain.block != block)
        {
            ++failures;
            ADD_FAILURE() << "round " << round << ": the chain is not prepared for " << rate << " Hz, " << block << " samples";
        }

        pause = false;
    }

    const auto wanted = programAt (lastAsked);
    EXPECT_TRUE (waiting::waitUntil ([&] { return p.getCurrentPresetName() == wanted.presetName; })) << "the last program never loaded";

    stop = true;
    audio.join();
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (chainOf (p).names, wanted.chain);
}

// A batch renderer: a thread renders one instance, then sets the program of a new one, prepares
// it and renders. The new instance is not prepared when its program changes, so no audio of it
// runs: the program loads then and there, and its first block plays it.
TEST (PresetLoadsConcurrent, AFreshInstanceOnAThreadThatRenderedAnotherPlaysItsProgramFromItsFirstBlock)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor first, second;
    first.prepareToPlay (48000.0, 256);
    const auto wanted = programAt (5);

    std::thread renderer ([&]
    {
        for (int block = 0; block < 4; ++block)
            processBlock (first);

        second.setCurrentProgram (wanted.index);
        EXPECT_EQ (second.getCurrentPresetName(), wanted.presetName) << "only asked for";
        EXPECT_EQ (firstDifference (heldValues (second), wanted.values), "");

        second.prepareToPlay (48000.0, 256);
        processBlock (second);
        EXPECT_EQ (firstDifference (pushedValues (second), wanted.values), "") << "the first block";
        EXPECT_EQ (chainOf (second).names, wanted.chain);
    });
    renderer.join();
}

// On Linux JUCE's client makes the host's UI thread the plug-in's message thread once the host's
// run loop drives it, as it attaches the editor, which may be after that thread made process
// calls: a parameter flush (no samples), or blocks. From then on a program change and a preset
// picked in the browser there load at once, and a state saved right after holds them.
TEST (PresetLoadsConcurrent, TheMessageThreadLoadsAtOnceWhateverItDidBefore)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto* messages = juce::MessageManager::getInstance();

    for (const int samplesBefore : { 0, 256 })
    {
        const auto wanted = programAt (samplesBefore == 0 ? 2 : 7);
        const auto browsed = programAt (samplesBefore == 0 ? 9 : 3);

        std::thread hostUi ([&]
        {
            processBlock (p, samplesBefore);
            messages->setCurrentThreadAsMessageThread();
            const std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());

            p.setCurrentProgram (wanted.index);
            EXPECT_EQ (p.getCurrentPresetName(), wanted.presetName) << samplesBefore << " samples before: only asked for";

            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            const auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (state->getStringAttribute ("presetName"), wanted.presetName) << samplesBefore << " samples before";

            const auto [bank, preset] = p.getPresetStore().locatePreset (p.getPresetStore().getBankName (0), browsed.presetName);
            EXPECT_TRUE (p.loadPreset (bank, preset));
            EXPECT_EQ (p.getCurrentPresetName(), browsed.presetName) << samplesBefore << " samples before: only asked for";
            EXPECT_EQ (firstDifference (heldValues (p), browsed.values), "");
        });
        hostUi.join();
        messages->setCurrentThreadAsMessageThread();
    }
}

// A program asked on the audio thread loads on the loading thread, which then tells every value
// to JUCE's client (which keeps them for the next process call). A value the host sets while it
// does so, applied on the audio thread before a block, must be reported again at that block's
// end, or the client would hand the host the load's older value. Here the loading thread is held
// just after it told its last value while that block runs; the processor's listeners stand in
// for the client.
TEST (PresetLoadsConcurrent, AHostValueSetWhileALoadTellsItsValuesIsReportedAgain)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto* gain = p.getValueTreeState().getParameter ("OutputGain");
    const int gainIndex = gain->getParameterIndex();
    const float hostValue = 0.123f;

    struct Client : juce::AudioProcessorListener
    {
        std::atomic<std::thread::id> audioThread {};
        std::atomic<bool> inBlock { false }, windowReached { false }, windowDone { false };
        std::atomic<int> lastIndex { -1 };
        std::atomic<float> reportedInBlock { -1.0f };
        int watchedIndex = -1;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            const auto here = std::this_thread::get_id();

            if (here == audioThread.load() && inBlock.load() && index == watchedIndex)
                reportedInBlock = value;

            // The loading thread's last value told: the window opens, and stays open until the
            // audio thread's block has run.
            if (here != audioThread.load() && index == lastIndex.load() && ! windowReached.exchange (true))
                waiting::waitUntil ([this] { return windowDone.load(); });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } client;

    client.watchedIndex = gainIndex;
    p.addListener (&client);

    std::thread audio ([&]
    {
        client.audioThread = std::this_thread::get_id();
        processBlock (p);
        client.lastIndex = kNumParameters - 1;
        p.setCurrentProgram (4);

        if (! waiting::waitUntil ([&] { return client.windowReached.load(); }))
        {
            client.windowDone = true;
            return;
        }

        // The host's value, applied as JUCE's client applies a process call's parameter changes,
        // then the block.
        gain->setValueNotifyingHost (hostValue);
        client.inBlock = true;
        processBlock (p);
        client.inBlock = false;
        client.windowDone = true;

        // The load over, its listener calls and its notice included: the program asked is then
        // no longer waiting.
        EXPECT_TRUE (waiting::waitUntil ([&] { return p.getPresetLoads().getAskedProgram() < 0; }));
        EXPECT_EQ (p.getCurrentProgram(), 4);

        for (int block = 0; block < 3; ++block)
        {
            client.inBlock = true;
            processBlock (p);
            client.inBlock = false;
        }
    });
    audio.join();
    p.removeListener (&client);

    ASSERT_TRUE (client.windowReached.load()) << "the loading thread never told its values";
    EXPECT_FLOAT_EQ (gain->getValue(), hostValue);
    EXPECT_FLOAT_EQ (client.reportedInBlock.load(), hostValue) << "the host's value was never reported again";
}
} // namespace preset_loads_test

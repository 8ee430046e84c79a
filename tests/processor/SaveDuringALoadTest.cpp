// A state saved while a program loads. A host may read the plug-in's state from inside its own
// handler of a parameter change (an undo snapshot, a "project changed" mark), where JUCE holds
// that parameter's listener lock, and a host may save on an audio thread. Neither save waits for
// anything that waits for what the saving thread holds, one on an audio thread waits for no load
// at all, and every save holds one program whole: its values, chain, analyzer, voice and
// sequence, with its number and name.
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/FreshThread.h"
#include "support/ProgramValues.h"
#include "support/ScopedRealtime.h"
#include "support/Waiting.h"

#include "processor/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace save_during_a_load_test
{
namespace
{
// What one program holds once loaded, read from an instance of its own.
struct Program
{
    juce::String presetName, chain, analyzer, voice, sequence;
    std::vector<float> values;
};

std::vector<Program> everyProgram()
{
    OrvaneAudioProcessor reference;
    std::vector<Program> programs;

    for (int i = 0; i < reference.getNumPrograms(); ++i)
    {
        reference.setCurrentProgram (i);
        programs.push_back ({ reference.getCurrentPresetName(), reference.getFxChainString(), reference.getCurrentAnalyzerName(),
                              reference.getCurrentVoiceName(), reference.getCurrentSequenceName(), heldValues (reference) });
    }

    return programs;
}

// What a saved state holds, and whether it is the program it names, whole; empty when it is. The
// values are read back through `restored`, an instance of the test's.
juce::String differenceFromProgramNamed (const juce::MemoryBlock& saved, const std::vector<Program>& programs,
                                         OrvaneAudioProcessor& restored)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

    if (xml == nullptr)
        return "no state";

    const int index = xml->getIntAttribute ("program", -1);

    if (index < 0 || index >= (int) programs.size())
        return "program " + juce::String (index);

    const auto& program = programs[(size_t) index];
    juce::String wrong;
    const auto compare = [&wrong, &xml] (const char* key, const juce::String& expected)
    {
        if (xml->getStringAttribute (key) != expected)
            wrong << key << " " << xml->getStringAttribute (key).quoted() << " (the program has " << expected.quoted() << ") ";
    };

    compare ("presetName", program.presetName);
    compare ("fxChain", program.chain);
    compare ("analyzer", program.analyzer);
    compare ("voice", program.voice);

    // A preset that names no sequence keeps the one playing.
    if (program.sequence.isNotEmpty())
        compare ("sequence", program.sequence);

    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    if (const auto values = firstDifference (heldValues (restored), program.values); ! values.empty())
        wrong << "value " << juce::String (values);

    return wrong.isEmpty() ? juce::String() : "program " + juce::String (index) + ": " + wrong;
}

// A save that never returns leaves threads blocked for good: the program cannot go on.
template <typename Condition>
void orGiveUp (Condition&& saveReturned)
{
    if (! waiting::waitUntil (saveReturned))
    {
        std::fprintf (stderr, "the save never returned\n");
        std::fflush (stderr);
        std::abort();
    }
}

// A listener of one parameter that runs `onChange` once, on the first thread `here` accepts.
struct ListenerOnce : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        if (here() && ! ran.exchange (true))
            onChange();
    }

    void parameterGestureChanged (int, bool) override {}

    std::function<bool()> here;
    std::function<void()> onChange;
    std::atomic<bool> ran { false };
};

pid_t thisTask()
{
    return (pid_t) syscall (SYS_gettid);
}

// The thread ID of this instance's loading thread: the one "Orvane loads" task of the process.
pid_t loadingThreadTask()
{
    pid_t found = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "Orvane loads")
            found = (pid_t) task.getFileName().getIntValue();

    return found;
}

bool pinToFirstCore (pid_t task)
{
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (0, &one);
    return sched_setaffinity (task, sizeof (one), &one) == 0;
}

// A program whose values differ from the one loaded.
int anotherProgram (const std::vector<Program>& programs, int loaded)
{
    for (int i = 1; i < (int) programs.size(); ++i)
        if (i != loaded && ! firstDifference (programs[(size_t) i].values, programs[(size_t) loaded].values).empty())
            return i;

    return -1;
}

// An instance playing program 1, prepared for blocks, every program as it plays once loaded, and
// another program to ask for.
struct SaveDuringALoadConcurrent : ::testing::Test
{
    void SetUp() override
    {
        p.setCurrentProgram (1);
        p.prepareToPlay (48000.0, 256);
        ASSERT_GT (asked, 0);
    }

    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    const std::vector<Program> programs = everyProgram();
    const int asked = anotherProgram (programs, 1);
    OrvaneAudioProcessor p;
};
} // namespace

// The host's thread is inside a listener call of Vocoder Release, holding its listener lock, when
// an audio thread asks for another program; once the loading thread is at work, the host's
// thread saves. The loading thread tells that parameter's listeners too, so it waits for the
// lock: the save must not wait for it, and holds the program the loading thread put in place.
TEST_F (SaveDuringALoadConcurrent, ASaveInsideAParameterListenerReturnsAndHoldsTheProgramAsked)
{
    juce::MemoryBlock saved;
    std::atomic<bool> returned { false };
    std::atomic<pid_t> hostTask { 0 };
    ListenerOnce listener;
    listener.here = [&] { return thisTask() == hostTask.load(); };
    listener.onChange = [&]
    {
        onFreshThread ([&]
        {
            processLockedBlock (p);
            p.setCurrentProgram (asked);
        });

        waiting::waitUntil ([&] { return p.isLoading(); });
        p.getStateInformation (saved);
        returned = true;
    };

    auto* release = p.getValueTreeState().getParameter ("VocRel");
    release->addListener (&listener);
    std::thread host ([&]
    {
        hostTask = thisTask();
        release->setValueNotifyingHost (release->getValue() < 0.5f ? 0.9f : 0.1f);
    });

    orGiveUp ([&] { return returned.load(); });
    host.join();
    release->removeListener (&listener);

    OrvaneAudioProcessor restored;
    EXPECT_EQ (differenceFromProgramNamed (saved, programs, restored), "");
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("program"), asked) << "a save on a thread that may wait holds the program asked";
}

// A real-time audio thread that shares one core with the loading thread asks for a program and
// saves while the loading thread is telling the program's listeners (held there): the save waits
// for nothing of the load's, so it neither spins in the loading thread's place nor hangs.
TEST_F (SaveDuringALoadConcurrent, ASaveOnARealtimeThreadSharingTheLoadingThreadsCoreReturnsWhole)
{
    const auto loadingTask = loadingThreadTask();
    ASSERT_GT (loadingTask, 0);
    ASSERT_TRUE (pinToFirstCore (loadingTask));

    juce::MemoryBlock saved;
    std::atomic<bool> telling { false }, returned { false }, granted { true };
    ListenerOnce listener;
    listener.here = [&] { return thisTask() == loadingTask; };
    listener.onChange = [&]
    {
        telling = true;
        waiting::waitUntil ([&] { return returned.load(); });
    };

    auto* release = p.getValueTreeState().getParameter ("VocRel");
    release->addListener (&listener);

    std::thread audio ([&]
    {
        pinToFirstCore (0);
        const ScopedRealtime realtime;

        if (! (granted = realtime.granted))
            return;

        processLockedBlock (p);
        p.setCurrentProgram (asked);
        waiting::waitUntil ([&] { return telling.load(); });
        p.getStateInformation (saved);
        returned = true;
    });

    orGiveUp ([&] { return returned.load() || ! granted.load(); });
    audio.join();
    release->removeListener (&listener);

    if (! granted.load())
        GTEST_SKIP() << "real-time scheduling is not allowed here";

    OrvaneAudioProcessor restored;
    EXPECT_EQ (differenceFromProgramNamed (saved, programs, restored), "");
}
} // namespace save_during_a_load_test

namespace save_during_a_load_test
{
// Programs asked one after another on an audio thread while two threads save: the host's thread
// (which may wait for the loading thread) and another audio thread (which may not). Every state
// saved is one program whole, with its number and name: never the values or chain of one with the
// names of another.
TEST_F (SaveDuringALoadConcurrent, EveryStateSavedWhileProgramsChangeIsOneProgramWhole)
{
    std::atomic<bool> asking { true };
    std::vector<juce::MemoryBlock> savedOnTheHostThread, savedOnAnAudioThread;

    // Each program asked is let load whole before the next, so that every load is met by saves.
    std::thread asker ([&]
    {
        for (int i = 0; i < 3 * ((int) programs.size() - 1); ++i)
        {
            const int asked = 1 + i % ((int) programs.size() - 1);
            processLockedBlock (p);
            p.setCurrentProgram (asked);
            waiting::waitUntil ([&]
            {
                return p.getCurrentPresetName() == programs[(size_t) asked].presetName && p.getPresetLoads().getAskedProgram() < 0;
            });
        }

        asking = false;
    });

    const auto saveWhileAsking = [this, &asking] (std::vector<juce::MemoryBlock>& saved, bool onAnAudioThread)
    {
        if (onAnAudioThread)
            processLockedBlock (p);

        while (asking.load() || saved.empty())
            p.getStateInformation (saved.emplace_back());
    };

    std::thread host ([&] { saveWhileAsking (savedOnTheHostThread, false); });
    std::thread audio ([&] { saveWhileAsking (savedOnAnAudioThread, true); });
    asker.join();
    host.join();
    audio.join();

    OrvaneAudioProcessor restored;

    for (const auto* saved : { &savedOnTheHostThread, &savedOnAnAudioThread })
    {
        SCOPED_TRACE (saved == &savedOnTheHostThread ? "saved on the host's thread" : "saved on an audio thread");
        int wrong = 0;

        for (const auto& state : *saved)
            if (const auto difference = differenceFromProgramNamed (state, programs, restored); difference.isNotEmpty() && wrong++ < 3)
                ADD_FAILURE() << difference;

        EXPECT_EQ (wrong, 0) << "of " << saved->size() << " states";
    }
}
} // namespace save_during_a_load_test

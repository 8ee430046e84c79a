// The plug-in's loading thread is background work: never real time, even for an instance made on
// a real-time thread of the host's, and its loads still end on a machine whose cores are all busy.
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/ProgramValues.h"
#include "support/ScopedRealtime.h"
#include "support/Waiting.h"

#include "processor/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace loading_thread_test
{
namespace
{
// The scheduling policy of every thread of this process with the given name, read from the
// kernel.
std::vector<int> policiesOfThreadsNamed (const juce::String& name)
{
    std::vector<int> policies;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            policies.push_back (sched_getscheduler ((pid_t) task.getFileName().getIntValue()) & ~SCHED_RESET_ON_FORK);

    return policies;
}

// The nice value of every thread of this process with the given name.
std::vector<int> niceValuesOfThreadsNamed (const juce::String& name)
{
    std::vector<int> values;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            values.push_back (getpriority (PRIO_PROCESS, (id_t) task.getFileName().getIntValue()));

    return values;
}

bool setThisThreadsNiceValue (int nice)
{
    return setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), nice) == 0;
}

bool isRealtimePolicy (int policy)
{
    return policy == SCHED_FIFO || policy == SCHED_RR
          #ifdef SCHED_DEADLINE
           || policy == SCHED_DEADLINE
          #endif
        ;
}

struct Fixture : ::testing::Test
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
};

using LoadingThread = Fixture;
} // namespace

TEST_F (LoadingThread, IsNeverRealtimeEvenForAnInstanceMadeOnARealtimeThread)
{
    std::unique_ptr<OrvaneAudioProcessor> made;
    bool granted = false;

    std::thread host ([&]
    {
        const ScopedRealtime realtime;
        granted = realtime.granted;

        if (granted)
            made = std::make_unique<OrvaneAudioProcessor>();
    });
    host.join();

    if (! granted)
        GTEST_SKIP() << "this machine refuses a real-time thread";

    const auto policies = policiesOfThreadsNamed ("Orvane loads");
    ASSERT_FALSE (policies.empty()) << "no loading thread found";

    for (const int policy : policies)
    {
        EXPECT_FALSE (isRealtimePolicy (policy)) << "policy " << policy;
        EXPECT_EQ (policy, SCHED_BATCH);
    }

    made.reset();
}

// Every core spins on work of normal priority while a program is asked on an audio thread: the
// loading thread still gets its share, and the program loads.
TEST_F (LoadingThread, ALoadEndsWithEveryCoreBusy)
{
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const int program = p.getNumPrograms() - 1;
    const auto name = p.getProgramName (program).fromFirstOccurrenceOf (" / ", false, false);

    std::atomic<bool> stop { false };
    std::vector<std::thread> spinners;

    for (unsigned i = 0; i < juce::jmax (1u, std::thread::hardware_concurrency()); ++i)
        spinners.emplace_back ([&stop]
        {
            volatile unsigned long spins = 0;

            while (! stop.load (std::memory_order_relaxed))
                spins = spins + 1;
        });

    std::thread audio ([&]
    {
        processLockedBlock (p);
        p.setCurrentProgram (program);
    });
    audio.join();

    const bool loaded = waiting::waitUntil ([&] { return p.getCurrentPresetName() == name; });
    stop = true;

    for (auto& spinner : spinners)
        spinner.join();

    EXPECT_TRUE (loaded) << "the program asked never loaded";
}

// A thread inherits the nice value of the thread that made it: an instance made on a host thread
// of raised or lowered priority still loads at the default one, neither outranking the host's
// other work nor trailing it. (Lowering a raised value back needs a privilege, which a test run
// as root has; elsewhere that case is skipped.)
TEST_F (LoadingThread, RunsAtTheDefaultNiceValueWhateverThreadMadeTheInstance)
{
    for (const int creator : { -5, 5 })
    {
        SCOPED_TRACE ("made on a thread of nice value " + std::to_string (creator));
        std::unique_ptr<OrvaneAudioProcessor> made;
        bool set = false, canLower = false;

        std::thread host ([&]
        {
            if (! (set = setThisThreadsNiceValue (creator)))
                return;

            made = std::make_unique<OrvaneAudioProcessor>();

            // Whether this process may lower a thread's nice value again.
            std::thread probe ([&] { canLower = setThisThreadsNiceValue (0); });
            probe.join();
        });
        host.join();

        if (! set || (creator > 0 && ! canLower))
        {
            std::printf ("nice value %d left untried: not allowed here\n", creator);
            continue;
        }

        const auto values = niceValuesOfThreadsNamed ("Orvane loads");
        ASSERT_FALSE (values.empty()) << "no loading thread found";

        for (const int value : values)
            EXPECT_EQ (value, 0);

        made.reset();
    }
}
} // namespace loading_thread_test

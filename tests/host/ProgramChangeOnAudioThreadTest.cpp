#include "support/DirectProcessCalls.h"
#include "support/FreshThread.h"
#include "support/HostView.h"
#include "support/ScopedRealtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

// A host that asks for program changes on its audio thread, the thread that runs its process
// calls: Ardour turns a MIDI program change into one, just before the process call. Here a fresh
// thread of the test's is that thread, made the host's message thread so that JUCE's host hands
// the change to the plug-in's controller at once. The plug-in must return at once, call nothing of the host's there, and
// hand the program's values out with the process calls once it has loaded it elsewhere: on a
// thread that has processed a block, and on a real-time thread from its very first call.

namespace
{
// Every call the plug-in makes into the host on this thread while `inside` is set: JUCE's host
// turns the plug-in's performEdit, beginEdit and endEdit into its own parameter's changes and
// gestures, made on the calling thread.
struct HostCallsOnThisThread : juce::AudioProcessorParameter::Listener
{
    explicit HostCallsOnThisThread (juce::AudioPluginInstance& plugin)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (64) != "Program") // the host's own change of it is no call of the plug-in's
                watched.add (p);

        for (auto* p : watched)
            p->addListener (this);
    }

    ~HostCallsOnThisThread() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }

    void parameterValueChanged (int, float) override { note(); }
    void parameterGestureChanged (int, bool) override { note(); }

    void note()
    {
        if (inside && std::this_thread::get_id() == thread)
            ++calls;
    }

    juce::Array<juce::AudioProcessorParameter*> watched;
    const std::thread::id thread = std::this_thread::get_id();
    bool inside = false;
    std::atomic<int> calls { 0 };
};
} // namespace

namespace
{
enum class AudioThreadBy { aBlockRunBefore, realtimeScheduling };

void stepThroughPrograms (juce::AudioPluginInstance& plugin, AudioThreadBy by);

void stepThroughProgramsOnTheAudioThread (AudioThreadBy by)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);

    // A thread that has never run a block of the plug-in's, whatever the tests before did.
    bool granted = true;
    onFreshMessageThread ([&]
    {
        std::optional<ScopedRealtime> realtime;

        if (by == AudioThreadBy::realtimeScheduling && ! (granted = realtime.emplace().granted))
            return;

        stepThroughPrograms (plugin, by);
    });
    plugin.releaseResources();

    if (! granted)
        GTEST_SKIP() << "this machine refuses a real-time thread";
}

void stepThroughPrograms (juce::AudioPluginInstance& plugin, AudioThreadBy by)
{
    OrvaneAudioProcessor reference;
    const int programs = plugin.getNumPrograms();
    ASSERT_GT (programs, 10);
    const int gain = parameterIndexNamed (plugin, "Output Gain");
    ASSERT_GE (gain, 0);

    DirectProcessCalls calls (plugin);
    ASSERT_TRUE (calls.isValid());
    calls.processOnCallingThread = true;
    HostCallsOnThisThread hostCalls (plugin);

    // A process call on this thread, carrying `inputs`; with the host-call watch on.
    auto process = [&] (const std::map<int, float>& inputs = {})
    {
        hostCalls.inside = true;
        calls.process (256, false, inputs);
        hostCalls.inside = false;
    };

    if (by == AudioThreadBy::aBlockRunBefore)
        process();

    std::vector<double> callMs;
    std::vector<int> callsToLoad, callsToHandOut;

    // The first program last: a new instance shows it as current already, with no preset loaded,
    // so asking for it first would change nothing.
    for (int step = 1; step <= programs; ++step)
    {
        const int i = step % programs;
        hostCalls.inside = true;
        const auto start = std::chrono::steady_clock::now();
        plugin.setCurrentProgram (i);
        callMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        hostCalls.inside = false;
        EXPECT_EQ (plugin.getCurrentProgram(), i);

        // The host's automation of another parameter reaches the plug-in in the next call: a value
        // that reaches it there is never told back to the host from inside the call.
        process ({ { gain, i % 2 == 0 ? 0.3f : 0.6f } });

        const auto wanted = plugin.getProgramName (i);
        int made = 1;
        const bool loaded = waiting::waitUntil ([&]
        {
            const auto state = hostedPluginState (plugin);

            if (state["presetBank"].toString() + " / " + state["presetName"].toString() == wanted)
                return true;

            process();
            ++made;
            return false;
        });

        ASSERT_TRUE (loaded) << wanted;
        callsToLoad.push_back (made);

        // The state names the program as soon as its values are in place; the loading thread
        // tells JUCE's client of them afterwards, and each call hands over what it has been told
        // by then. So the calls go on until the host holds every value the plug-in holds, or the
        // deadline passes.
        const auto held = pluginValues (plugin, reference);
        std::vector<float> shown;
        int handing = 0;
        waiting::waitUntil ([&]
        {
            process();
            ++handing;
            shown.assign (kNumParameters, std::numeric_limits<float>::quiet_NaN());

            for (const auto& [index, value] : calls.reported())
                shown[(size_t) index] = value;

            return differingValues (plugin, shown, held, "").isEmpty();
        });

        callsToHandOut.push_back (handing);
        EXPECT_EQ (differingValues (plugin, shown, held, " handed out, the plug-in holds "), "") << wanted;
    }

    EXPECT_EQ (hostCalls.calls.load(), 0) << "the plug-in called the host on its audio thread";

    auto sorted = callMs;
    std::sort (sorted.begin(), sorted.end());
    std::printf ("program changes on the audio thread (%s), through the host: first %.3f ms, median %.3f ms, "
                 "longest %.3f ms; process calls until loaded: %d to %d, then until every value was handed out: %d to %d\n",
                 by == AudioThreadBy::aBlockRunBefore ? "a block run before" : "real-time, no block before", callMs.front(),
                 sorted[sorted.size() / 2], sorted.back(), *std::min_element (callsToLoad.begin(), callsToLoad.end()),
                 *std::max_element (callsToLoad.begin(), callsToLoad.end()),
                 *std::min_element (callsToHandOut.begin(), callsToHandOut.end()),
                 *std::max_element (callsToHandOut.begin(), callsToHandOut.end()));
}
} // namespace

TEST (HostLevel, EveryProgramAskedOnTheAudioThreadLoadsConcurrentlyWithoutCallingTheHostThere)
{
    stepThroughProgramsOnTheAudioThread (AudioThreadBy::aBlockRunBefore);
}

// The thread is real time and has run no block before its first program change: that change
// only asks too, and its first process call, carrying the host's value of a parameter the load
// would tell back, calls nothing of the host's.
TEST (HostLevel, EveryProgramAskedOnARealtimeThreadFromItsFirstCallLoadsConcurrentlyWithoutCallingTheHostThere)
{
    stepThroughProgramsOnTheAudioThread (AudioThreadBy::realtimeScheduling);
}


#include "support/DirectProcessCalls.h"
#include "support/HostView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The host's handler of what the plug-in tells it may take its time, or wait for the host's own
// audio thread. Whatever the plug-in does on its audio thread must not wait for it.

namespace
{
// Armed, it holds the first call the host makes to it on the arming thread (the host hearing
// a value from the plug-in's handler) until `release` is set, as a slow host handler would.
struct HeldHostCall : juce::AudioProcessorParameter::Listener
{
    explicit HeldHostCall (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HeldHostCall() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        if (! armed.load() || std::this_thread::get_id() != thread || entered.exchange (true))
            return;

        waiting::waitUntil ([this] { return release.load(); });
        releasedInTime = release.load();
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    const std::thread::id thread = std::this_thread::get_id();
    std::atomic<bool> armed { false }, entered { false }, release { false }, releasedInTime { false };
};
} // namespace

// A program change on the host's thread (no editor open), then the host sets a value on that
// thread, which the plug-in tells straight back to the host's handler; the handler is held.
// A block on the audio thread meanwhile must end: it is what lets the handler go. It carries the
// host's automation: nothing, another value of the parameter told back (JUCE's client then sets
// it on the audio thread, through the parameter's listener lock), that same value, or a value of
// another parameter.
namespace
{
enum class BlockCarries { nothing, anotherValueOfIt, theSameValue, anotherParameter };

class BlockWhileTheHandlerHolds : public testing::TestWithParam<BlockCarries> {};

std::string blockCarriesName (const testing::TestParamInfo<BlockCarries>& info)
{
    const char* names[] = { "Nothing", "AnotherValueOfIt", "TheSameValue", "AnotherParameter" };
    return names[(int) info.param];
}
} // namespace

TEST_P (BlockWhileTheHandlerHolds, AValueToldBackAfterAProgramChangeNeverHoldsUpABlock)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    const int choir = programNamed (plugin, "Factory / Pads/Choir");
    ASSERT_GT (choir, 0);
    auto* release = parameterNamed (plugin, "Vocoder Release");
    ASSERT_NE (release, nullptr);
    const int gain = parameterIndexNamed (plugin, "Output Gain");
    ASSERT_GE (gain, 0);

    DirectProcessCalls calls (plugin);
    ASSERT_TRUE (calls.isValid());
    calls.processOnCallingThread = true; // the audio thread below

    // Everything is in place before the program change: the plug-in tells a value back only for
    // a moment after a load (half a second), so the host's value follows the change at once,
    // however slow the machine is at making threads.
    HeldHostCall held (*release);
    std::atomic<bool> blockEnded { false };
    std::map<int, float> carried; // filled before the host's value, which the block waits for
    std::thread audio ([&]
    {
        if (waiting::waitUntil ([&] { return held.entered.load(); }))
            calls.process (256, false, carried);

        blockEnded = true;
        held.release = true;
    });

    plugin.setCurrentProgram (choir);
    const float set = release->getValue() < 0.5f ? 0.9f : 0.1f;

    switch (GetParam())
    {
        case BlockCarries::nothing:           break;
        case BlockCarries::anotherValueOfIt:  carried[release->getParameterIndex()] = set - 0.05f; break;
        case BlockCarries::theSameValue:      carried[release->getParameterIndex()] = set; break;
        case BlockCarries::anotherParameter:  carried[gain] = 0.3f; break;
    }

    held.armed = true;
    release->setValueNotifyingHost (set);
    held.release = true; // in case the handler was never called
    audio.join();

    ASSERT_TRUE (held.entered.load()) << "the plug-in never told the host the value back";
    EXPECT_TRUE (blockEnded.load());
    EXPECT_TRUE (held.releasedInTime.load()) << "the block waited for the host's handler";
    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (HostLevel, BlockWhileTheHandlerHolds,
                          testing::Values (BlockCarries::nothing, BlockCarries::anotherValueOfIt,
                                           BlockCarries::theSameValue, BlockCarries::anotherParameter),
                          blockCarriesName);

// A host that processes no audio after a program change on its thread (no editor open) sets
// values there: 200 of them, ten for each of twenty parameters. The plug-in tells the first of
// each back at most (the one the host might have queued before it heard the program's), not
// every one as an edit of its own.
TEST (HostLevel, AHostThatProcessesNoAudioHearsAtMostOneValueAParameterBackAfterAProgramChange)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    const int choir = programNamed (plugin, "Factory / Pads/Choir");
    ASSERT_GT (choir, 0);
    plugin.setCurrentProgram (choir);

    std::vector<std::unique_ptr<HostGestures>> heard;

    for (int i = 0; i < 20; ++i)
        heard.push_back (std::make_unique<HostGestures> (*plugin.getParameters()[i * 7]));

    for (int round = 0; round < 10; ++round)
        for (auto& parameter : heard)
            parameter->parameter.setValueNotifyingHost (round % 2 == 0 ? 0.25f : 0.75f);

    int toldBack = 0;

    for (auto& parameter : heard)
    {
        const int extra = parameter->values.load() - 10; // the host's own ten
        EXPECT_LE (extra, 1) << parameter->parameter.getName (64).toStdString();
        toldBack += extra;
    }

    EXPECT_LE (toldBack, 20);
    plugin.releaseResources();
}

// JUCE's client ignores what the plug-in reports until a moment after the plug-in's restore
// returns, on the restoring thread; that moment cannot be forced through JUCE's hosting. What can
// be forced is its stand-in: a state restored straight through the component on a thread that then
// calls nothing more, while blocks and calls without samples run. Every block reports the
// restored values again until that thread calls the plug-in again; then two blocks with samples
// end it, calls without samples not counting.
//
// Without that call the plug-in stops waiting a second after the restore, by its own clock
// (HostValueReports' restoreProofMs). A clock reading taken before the restore started is earlier
// than the plug-in's, so a call that returned less than a second after it provably came while the
// plug-in was waiting; only such calls show anything of the wait. A run in which a call the
// scenario needs may have come later proves nothing, and the scenario runs again on a new instance.
// The calls after the restore are made on one audio thread that is already waiting for it, so
// that on a busy machine the second is not spent starting and joining threads.
namespace
{
// The plug-in's limit; were its own longer, this would only reject more runs than it needs to.
constexpr double restoreProofMs = 1000.0;

// What the restoring thread is told to do after the restore: stay away, call the plug-in again,
// end. It ends only with the run: a thread made after it may get its ID, and that thread's calls
// would pass for the restoring thread's.
enum class Restorer { away, callAgain, end };

// What one process call after the restore handed the host, and whether it returned while the
// plug-in surely still waited for proof that the client has left its restore.
struct Handed
{
    std::string call;
    std::map<int, float> values;
    bool whileWaiting;
};

// One run of the scenario; `conclusive` stays false when a call that had to come while the
// plug-in still waited for the restoring thread may have come after it stopped waiting.
void restoreReportedAgainUntilTheRestoringThreadCallsAgain (OrvaneAudioProcessor& reference, bool& conclusive)
{
    conclusive = false;
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    const int choir = programNamed (plugin, "Factory / Pads/Choir");
    const int talkbox = programNamed (plugin, "Factory / Leads/Talkbox");
    ASSERT_GT (choir, 0);
    ASSERT_GT (talkbox, 0);
    DirectProcessCalls calls (plugin);
    ASSERT_TRUE (calls.isValid());

    plugin.setCurrentProgram (talkbox);
    calls.process (256);
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto restoredValues = pluginValues (plugin, reference);
    const auto componentState = componentStateInsideHostBlob (saved);
    ASSERT_FALSE (componentState.isEmpty());

    // Another program on this thread: the client keeps its values for the next process call.
    plugin.setCurrentProgram (choir);

    std::atomic<bool> restored { false }, calledAgain { false };
    std::atomic<Restorer> told { Restorer::away };
    bool restoreTaken = false;
    double restoreStartMs = 0.0; // read once `restored` is set
    std::thread restoring ([&]
    {
        restoreStartMs = juce::Time::getMillisecondCounterHiRes();
        restoreTaken = calls.setState (componentState);
        restored = true;
        waiting::waitUntil ([&] { return told.load() != Restorer::away; });
        calls.getState();
        calledAgain = true;
        waiting::waitUntil ([&] { return told.load() == Restorer::end; });
    });

    calls.processOnCallingThread = true;
    std::vector<Handed> handed;
    std::thread audio ([&]
    {
        if (! waiting::waitUntil ([&] { return restored.load(); }))
            return;

        auto process = [&] (std::string call, int numSamples)
        {
            calls.process (numSamples, true);
            const bool whileWaiting = juce::Time::getMillisecondCounterHiRes() - restoreStartMs < restoreProofMs;
            handed.push_back ({ std::move (call), calls.reportedByLastCall(), whileWaiting });
            return whileWaiting;
        };

        // Once the plug-in stops waiting, two blocks with samples end the reports, and the rest
        // of the run would start from there.
        for (int b = 0; b < 6; ++b)
            if (! process ("call " + std::to_string (b) + " while the restoring thread is away", b % 2 == 0 ? 256 : 0))
                return;

        told = Restorer::callAgain;

        if (! waiting::waitUntil ([&] { return calledAgain.load(); }))
            return;

        process ("a call without samples", 0);
        process ("another", 0);
        process ("the first block", 256);
        process ("the second block", 256);
        process ("the block after them", 256);
    });

    audio.join();
    told = Restorer::end;
    restoring.join();
    ASSERT_TRUE (restored.load());
    ASSERT_TRUE (restoreTaken);

    // Every value a call handed the host is the restored one, whenever it came.
    for (const auto& call : handed)
    {
        juce::Array<int> indices;
        auto last = restoredValues;

        for (const auto& [index, value] : call.values)
        {
            indices.add (index);
            last[(size_t) index] = value;
        }

        EXPECT_EQ (differingValues (plugin, last, restoredValues, " instead of ", indices), "") << call.call;
    }

    for (size_t b = 0; b < 6; ++b)
    {
        if (b >= handed.size() || ! handed[b].whileWaiting)
            return;

        EXPECT_FALSE (handed[b].values.empty()) << handed[b].call;
    }

    ASSERT_EQ (handed.size(), (size_t) 11) << "the restoring thread never called again";

    // The thread's call has ended the wait, as the end of the second would have, so what is
    // handed from here on does not depend on the time. Only blocks that came within the second
    // show that the call ended it: without the call, the last block would still report.
    for (size_t b = 6; b < 10; ++b)
        EXPECT_FALSE (handed[b].values.empty()) << handed[b].call;

    EXPECT_TRUE (handed[10].values.empty()) << "the reports did not end";

    EXPECT_EQ (differingValues (plugin, pluginValues (plugin, reference), restoredValues, " instead of "), "");
    plugin.releaseResources();
    conclusive = handed[9].whileWaiting;
}
} // namespace

TEST (HostLevel, ARestoreIsReportedAgainUntilTheRestoringThreadCallsAgain)
{
    OrvaneAudioProcessor reference;
    constexpr int runs = 10;
    bool conclusive = false;

    for (int run = 0; run < runs && ! conclusive && ! HasFailure(); ++run)
        restoreReportedAgainUntilTheRestoringThreadCallsAgain (reference, conclusive);

    if (! HasFailure())
    {
        EXPECT_TRUE (conclusive) << "in " << runs << " runs the calls never all came within "
                                 << restoreProofMs << " ms of the restore, while the plug-in waits "
                                 << "for the restoring thread: the machine was too slow to show the wait";
    }
}

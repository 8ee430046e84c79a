#include "support/HostView.h"
#include "support/SdkHost.h"

#include <gtest/gtest.h>

#include <thread>

// A program change through the program parameter in a host built on the VST3 SDK's interfaces
// with no editor open (the plug-in's copy of JUCE runs a message thread of its own): on the
// host's own thread (the plug-in loads it there), or on the thread that runs its blocks (the
// plug-in loads it on its loading thread). Whether the host set its handler before or after
// connecting the plug-in's parts, and whether or not it applies the output parameter changes,
// the plug-in's edit controller comes to hold the program's values without any process call: on
// the host's thread before the change returns. The host hears of them on its own thread only:
// asked there, each value once at most, or a "values changed" restart made once the controller
// holds them; asked on its audio thread, from the output of the process calls, so a host that
// drops that output keeps showing the old values (no call reaches it from the plug-in's message
// thread, a thread it never called the plug-in from). Blocks afterwards change none of that, and
// a value the host sets afterwards stays. The host calls the plug-in makes for one program change,
// besides the process calls' output: every value by performEdit, on the host's thread, when the
// host set its handler first and asked there; one "values changed" restart on the host's thread
// when it set its handler afterwards and asked there; none when it asked on its audio thread.

namespace
{
enum class AskedOn { hostThread, audioThread };

struct HostCase
{
    SdkHost::HandlerSet order;
    bool outputsApplied;
    AskedOn askedOn = AskedOn::hostThread;
};

std::string hostCaseName (SdkHost::HandlerSet order, bool outputsApplied, AskedOn askedOn = AskedOn::hostThread)
{
    return std::string (order == SdkHost::HandlerSet::beforeConnecting ? "HandlerSetFirst" : "HandlerSetAfterConnecting")
         + (outputsApplied ? "OutputsApplied" : "OutputsDropped") + (askedOn == AskedOn::audioThread ? "AskedOnTheAudioThread" : "");
}

// Values by ID as a list by table index (NaN when missing).
std::vector<float> byIndex (const SdkHost& host, const std::map<Steinberg::Vst::ParamID, double>& values)
{
    std::vector<float> list;

    for (const auto id : host.ids)
    {
        const auto found = values.find (id);
        list.push_back (found != values.end() ? (float) found->second : std::numeric_limits<float>::quiet_NaN());
    }

    return list;
}

juce::ValueTree stateOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// What the plug-in holds: every value of its state, as a host saving its session reads it.
std::vector<float> heldValues (SdkHost& host, OrvaneAudioProcessor& reference)
{
    return storedValues (stateOf (host.componentState()), reference);
}

class ControllerAfterProgramChange : public testing::TestWithParam<HostCase> {};
} // namespace

TEST_P (ControllerAfterProgramChange, HoldsTheProgramsValuesWithoutABlockAndTheHostHearsThem)
{
    const auto [order, outputsApplied, askedOn] = GetParam();
    SdkHost host (order);
    ASSERT_TRUE (host.isValid()) << host.error;
    host.startProcessing();
    OrvaneAudioProcessor reference;
    const int choir = host.programNamed ("Factory / Pads/Choir");
    ASSERT_GT (choir, 0);
    const int release = ParamIndex::vocRel;

    host.processBlocks (1, outputsApplied);
    const auto before = heldValues (host, reference);

    if (askedOn == AskedOn::hostThread)
    {
        host.setByHost (host.programId, host.programValue (choir));
    }
    else
    {
        host.askOnAnAudioThread (choir);
        host.handler.setShown (host.programId, host.programValue (choir));
    }

    // Saving the state waits for a load asked for; the state then holds the program.
    EXPECT_EQ (stateOf (host.componentState())["presetName"].toString(), "Pads/Choir");
    const auto loaded = heldValues (host, reference);
    ASSERT_NE (differingValues (reference, before, loaded, " / "), "") << "the program changes no value";

    // No process call from here until the controller (and, asked on the host's thread, the
    // host's view) holds the values; asked there, the controller holds them at once.
    const bool askedOnHostThread = askedOn == AskedOn::hostThread;
    juce::String controllerWrong, viewWrong;
    const auto compare = [&]
    {
        controllerWrong = differingValues (reference, byIndex (host, host.controllerValues()), loaded, " held, the program has ");
        viewWrong = differingValues (reference, byIndex (host, host.handler.shown()), loaded, " shown, the program has ");
        return controllerWrong.isEmpty() && (viewWrong.isEmpty() || ! askedOnHostThread);
    };

    if (askedOnHostThread)
        compare();
    else
        waiting::waitUntil (compare);

    EXPECT_EQ (controllerWrong, "") << "the edit controller";

    if (askedOnHostThread)
        EXPECT_EQ (viewWrong, "") << "the host's view";

    for (const auto& [id, edits] : host.handler.editCounts())
        EXPECT_LE (edits, 1) << "the host heard a value " << edits << " times (ID " << id << ")";

    for (const auto& read : host.handler.restarts())
        EXPECT_EQ (differingValues (reference, byIndex (host, read), loaded, " read, the program has "), "")
            << "a \"values changed\" restart came before the controller held the values";

    const int expectedEdits = askedOnHostThread && order == SdkHost::HandlerSet::beforeConnecting ? kNumParameters : 0;
    const int expectedRestarts = askedOnHostThread && order == SdkHost::HandlerSet::afterConnecting ? 1 : 0;
    const auto expectHostCalls = [&] (const char* when)
    {
        int edits = 0;

        for (const auto& [id, count] : host.handler.editCounts())
            edits += count;

        EXPECT_EQ (edits, expectedEdits) << "performEdit calls " << when;
        EXPECT_EQ ((int) host.handler.restarts().size(), expectedRestarts) << "\"values changed\" restarts " << when;
        EXPECT_EQ (host.handler.callsFromOtherThreads(), 0) << "calls from threads the host never called the plug-in from " << when;
    };
    expectHostCalls ("once the controller holds the program");

    host.processBlocks (10, outputsApplied);
    expectHostCalls ("after blocks");
    EXPECT_EQ (differingValues (reference, heldValues (host, reference), loaded, " held after blocks, the program has "), "");
    EXPECT_EQ (differingValues (reference, byIndex (host, host.controllerValues()), loaded, " in the controller after blocks, the program has "), "");

    if (askedOnHostThread || outputsApplied)
        EXPECT_EQ (differingValues (reference, byIndex (host, host.handler.shown()), loaded, " shown after blocks, the program has "), "");
    else
        EXPECT_EQ (differingValues (reference, byIndex (host, host.handler.shown()), before, " shown after blocks, before the change "), "")
            << "the host heard values from elsewhere than its own threads";

    // A value the host sets now stays, through blocks too.
    const float set = loaded[(size_t) release] < 0.5f ? 0.9f : 0.1f;
    host.setByHost (host.ids[(size_t) release], set);
    host.processBlocks (10, outputsApplied);
    EXPECT_EQ ((int) host.handler.restarts().size(), expectedRestarts) << "\"values changed\" restarts after the host's value";
    EXPECT_NEAR (heldValues (host, reference)[(size_t) release], set, 1.0e-4f);
    EXPECT_NEAR (host.controller->getParamNormalized (host.ids[(size_t) release]), set, 1.0e-4);
    EXPECT_NEAR (host.handler.shown()[host.ids[(size_t) release]], set, 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (HostLevel, ControllerAfterProgramChange,
                          testing::Values (HostCase { SdkHost::HandlerSet::beforeConnecting, false },
                                           HostCase { SdkHost::HandlerSet::beforeConnecting, true },
                                           HostCase { SdkHost::HandlerSet::afterConnecting, false },
                                           HostCase { SdkHost::HandlerSet::afterConnecting, true },
                                           HostCase { SdkHost::HandlerSet::beforeConnecting, false, AskedOn::audioThread },
                                           HostCase { SdkHost::HandlerSet::beforeConnecting, true, AskedOn::audioThread },
                                           HostCase { SdkHost::HandlerSet::afterConnecting, false, AskedOn::audioThread },
                                           HostCase { SdkHost::HandlerSet::afterConnecting, true, AskedOn::audioThread }),
                          [] (const testing::TestParamInfo<HostCase>& info)
                          { return hostCaseName (info.param.order, info.param.outputsApplied, info.param.askedOn); });

// A host saves its session right after a program change, with no block in between, once its
// parameter list has settled: the plug-in's state and the values the host shows, the program's
// among them. It reloads the session as such hosts do: the state to the component and the
// controller, then its saved values on top. The plug-in comes back as that program, unmodified,
// with its values.
namespace
{
class SessionAfterProgramChange : public testing::TestWithParam<SdkHost::HandlerSet> {};
} // namespace

TEST_P (SessionAfterProgramChange, ReloadsToTheProgramAndItsValues)
{
    OrvaneAudioProcessor reference;
    juce::MemoryBlock saved;
    std::map<Steinberg::Vst::ParamID, double> savedView;
    std::vector<float> loaded;
    int choir = -1;

    {
        SdkHost host (GetParam());
        ASSERT_TRUE (host.isValid()) << host.error;
        host.startProcessing();
        choir = host.programNamed ("Factory / Pads/Choir");
        ASSERT_GT (choir, 0);

        host.setByHost (host.programId, host.programValue (choir));
        loaded = heldValues (host, reference);
        ASSERT_TRUE (waiting::waitUntil ([&] { return differingValues (reference, byIndex (host, host.handler.shown()), loaded, "").isEmpty(); }))
            << "the host never showed the program's values";
        saved = host.componentState();
        savedView = host.handler.shown();
    }

    SdkHost reloaded (GetParam());
    ASSERT_TRUE (reloaded.isValid()) << reloaded.error;
    reloaded.startProcessing();
    reloaded.restoreState (saved);

    for (const auto& [id, value] : savedView)
        reloaded.setByHost (id, value);

    reloaded.processBlocks (2, false);
    const auto state = stateOf (reloaded.componentState());
    EXPECT_EQ (state["presetBank"].toString() + " / " + state["presetName"].toString(), "Factory / Pads/Choir");
    EXPECT_FALSE ((bool) state["presetDirty"]) << "the program came back modified";
    EXPECT_EQ ((int) state["program"], choir);
    EXPECT_EQ (differingValues (reference, storedValues (state, reference), loaded, " after the reload, the program has "), "");
}

INSTANTIATE_TEST_SUITE_P (HostLevel, SessionAfterProgramChange,
                          testing::Values (SdkHost::HandlerSet::beforeConnecting, SdkHost::HandlerSet::afterConnecting),
                          [] (const testing::TestParamInfo<SdkHost::HandlerSet>& info) { return hostCaseName (info.param, false); });

// Instances that go right after a program change, their message thread's work for the
// controller still pending or running: nothing of theirs is used afterwards.
TEST (HostLevel, AnInstanceGoneRightAfterAProgramChangeLeavesNothingRunning)
{
    for (int round = 0; round < 8; ++round)
    {
        SdkHost host (round % 2 == 0 ? SdkHost::HandlerSet::afterConnecting : SdkHost::HandlerSet::beforeConnecting);
        ASSERT_TRUE (host.isValid()) << host.error;
        host.startProcessing();
        const int choir = host.programNamed ("Factory / Pads/Choir");
        ASSERT_GT (choir, 0);
        host.setByHost (host.programId, host.programValue (round % 4 < 2 ? choir : 1));
    }

    // One more instance after them all still works.
    SdkHost last (SdkHost::HandlerSet::afterConnecting);
    ASSERT_TRUE (last.isValid()) << last.error;
    last.startProcessing();
    last.processBlocks (2, false);
}

#include "support/HostUiThread.h"
#include "support/HostView.h"
#include "support/SdkHost.h"

#include <gtest/gtest.h>

#include <thread>

// A host whose component handler notes the thread each call comes from, with no editor open: the
// plug-in's copy of JUCE then runs a message thread of its own, a thread the host never calls the
// plug-in from. The VST3 SDK has every handler call made on the host's UI thread; a host such as
// Qtractor, answering a "values changed" restart, reads and writes its own state on the calling
// thread, where a thread of the plug-in's would feed queues only the host's threads may.
// - A program picked through the controller's program parameter on the host's UI thread: when the
//   call returns the controller holds the program's values, and every handler call the pick makes
//   comes on that thread, inside the call.
// - A program asked on the host's audio thread: the controller comes to hold the program's values,
//   and no handler call comes from a thread the host never called the plug-in from (the host hears
//   the values from the process calls' output).

namespace
{
enum class PickedOn { uiThread, audioThread };

struct ThreadCase
{
    SdkHost::HandlerSet order;
    PickedOn askedOn;
};

std::string threadCaseName (const testing::TestParamInfo<ThreadCase>& info)
{
    return std::string (info.param.order == SdkHost::HandlerSet::beforeConnecting ? "HandlerSetFirst" : "HandlerSetAfterConnecting")
         + (info.param.askedOn == PickedOn::audioThread ? "AskedOnTheAudioThread" : "AskedOnTheUiThread");
}

juce::ValueTree pluginStateOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Values by ID as a list by table index.
std::vector<float> controllerList (const SdkHost& host, const std::map<Steinberg::Vst::ParamID, double>& values)
{
    std::vector<float> list;

    for (const auto id : host.ids)
        list.push_back ((float) values.at (id));

    return list;
}

class HandlerCalls : public testing::TestWithParam<ThreadCase> {};
} // namespace

TEST_P (HandlerCalls, ComeOnlyFromTheHostsOwnThreads)
{
    const auto [order, askedOn] = GetParam();
    HostUiThread ui;
    SdkHost host (order);
    ASSERT_TRUE (host.isValid()) << host.error;
    host.startProcessing();
    host.processBlocks (1, false);
    OrvaneAudioProcessor reference;
    const int choir = host.programNamed ("Factory / Pads/Choir");
    ASSERT_GT (choir, 0);

    // A call from another thread is handed to the UI thread, as such hosts do, and noted as such.
    std::atomic<int> handed { 0 };
    host.handler.runOnUiThread = [&] (const std::function<void()>& call)
    {
        if (! ui.isThisThread())
            ++handed;

        ui.runAndWait (call);
    };
    const juce::ScopeGuard noHandOver { [&] { host.handler.runOnUiThread = nullptr; } };

    std::vector<float> loaded, heldAtReturn;

    if (askedOn == PickedOn::uiThread)
    {
        ui.runAndWait ([&]
        {
            host.setByHost (host.programId, host.programValue (choir));
            heldAtReturn = controllerList (host, host.controllerValues());
            loaded = storedValues (pluginStateOf (host.componentState()), reference);
        });

        EXPECT_EQ (differingValues (reference, heldAtReturn, loaded, " held as the pick returned, the program has "), "");
    }
    else
    {
        host.askOnAnAudioThread (choir);
        loaded = storedValues (pluginStateOf (host.componentState()), reference);
        juce::String wrong;
        waiting::waitUntil ([&]
        {
            return (wrong = differingValues (reference, controllerList (host, host.controllerValues()), loaded, " held, the program has "))
                .isEmpty();
        });
        EXPECT_EQ (wrong, "") << "the edit controller";
    }

    EXPECT_EQ (pluginStateOf (host.componentState())["presetName"].toString(), "Pads/Choir");

    // Blocks, their output applied: the host hears whatever else there is to hear. Then a second
    // pick on the audio thread, whose catch-up on the plug-in's message thread comes after any
    // work the first left there; once the controller holds it, that work has run.
    host.processBlocks (4, true);
    const int other = host.programNamed ("Factory / Leads/Robot Talk");
    ASSERT_GT (other, 0);
    host.askOnAnAudioThread (other);
    const auto otherLoaded = storedValues (pluginStateOf (host.componentState()), reference);
    EXPECT_TRUE (waiting::waitUntil ([&]
    {
        return differingValues (reference, controllerList (host, host.controllerValues()), otherLoaded, "").isEmpty();
    })) << "the second program never reached the controller";

    EXPECT_EQ (host.handler.callsFromOtherThreads(), 0) << "handler calls from threads the host never called the plug-in from";
    EXPECT_EQ (handed.load(), 0) << "handler calls handed to the UI thread from elsewhere";

    if (askedOn == PickedOn::uiThread)
        for (const auto& caller : host.handler.callers())
            EXPECT_TRUE (caller == ui.threadId()) << "a handler call from a thread other than the UI thread that picked";
}

INSTANTIATE_TEST_SUITE_P (HostLevel, HandlerCalls,
                          testing::Values (ThreadCase { SdkHost::HandlerSet::beforeConnecting, PickedOn::uiThread },
                                           ThreadCase { SdkHost::HandlerSet::afterConnecting, PickedOn::uiThread },
                                           ThreadCase { SdkHost::HandlerSet::beforeConnecting, PickedOn::audioThread },
                                           ThreadCase { SdkHost::HandlerSet::afterConnecting, PickedOn::audioThread }),
                          threadCaseName);

#include "support/HostUiThread.h"
#include "support/SdkHost.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

// A host whose component handler runs every call from the plug-in on its UI thread and waits
// there for it, as hosts that keep their model on one thread do. With no editor open the
// plug-in's copy of JUCE runs a message thread of its own, and the calls that bring the host up
// to date after a program change made off that thread come from there. The UI thread, handed
// the first of them, closes the plug-in before it answers: the edit controller (JUCE's client
// leaves the processor's listeners first), or the whole instance but the component's disconnect
// and release, for which JUCE's component itself waits for its message thread (see SdkHost).
// Nothing the plug-in does on its message thread may wait for the UI thread meanwhile: the close
// ends, the call is answered.

namespace
{
enum class AskedFrom { uiThread, audioThread };

struct ClosingCase
{
    SdkHost::HandlerSet order;
    AskedFrom askedOn;
    bool wholeInstance;
};

std::string closingCaseName (const testing::TestParamInfo<ClosingCase>& info)
{
    return std::string (info.param.order == SdkHost::HandlerSet::beforeConnecting ? "HandlerSetFirst" : "HandlerSetAfterConnecting")
         + (info.param.askedOn == AskedFrom::audioThread ? "AskedOnTheAudioThread" : "AskedOnTheUiThread")
         + (info.param.wholeInstance ? "InstanceClosed" : "ControllerTerminated");
}

// A wait that never ends has left threads of the plug-in stuck for good, its message thread
// among them: nothing after it in this process could run, so the process ends here, failed.
[[noreturn]] void endStuckRun (const char* what)
{
    ADD_FAILURE() << what;
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (1);
}

class UiThreadClosingThePlugin : public testing::TestWithParam<ClosingCase> {};
} // namespace

TEST_P (UiThreadClosingThePlugin, IsNeverWaitedForByThePlugin)
{
    const auto askedOn = GetParam().askedOn;
    const bool wholeInstance = GetParam().wholeInstance;
    HostUiThread ui;
    SdkHost host (GetParam().order);
    ASSERT_TRUE (host.isValid()) << host.error;
    host.startProcessing();
    const int choir = host.programNamed ("Factory / Pads/Choir");
    ASSERT_GT (choir, 0);

    std::atomic<int> handed { 0 }, answered { 0 };
    std::atomic<bool> closed { false };

    host.handler.runOnUiThread = [&] (const std::function<void()>& call)
    {
        if (ui.isThisThread())
        {
            call();
            return;
        }

        ++handed;
        ui.runAndWait ([&]
        {
            if (! closed.exchange (true))
                host.close (wholeInstance);

            call();
        });
        ++answered;
    };

    if (askedOn == AskedFrom::uiThread)
    {
        ui.post ([&] { host.setByHost (host.programId, host.programValue (choir)); });
    }
    else
    {
        host.askOnAnAudioThread (choir);
    }

    if (! waiting::waitUntil ([&] { return closed.load() && handed.load() > 0 && answered.load() == handed.load(); }))
        endStuckRun ("the UI thread's close, or the call it answers after it, never ended");

    // The client has left: the plug-in calls the host no more.
    host.handler.runOnUiThread = nullptr;
}

INSTANTIATE_TEST_SUITE_P (HostLevel, UiThreadClosingThePlugin,
                          testing::Values (ClosingCase { SdkHost::HandlerSet::afterConnecting, AskedFrom::uiThread, false },
                                           ClosingCase { SdkHost::HandlerSet::afterConnecting, AskedFrom::uiThread, true },
                                           ClosingCase { SdkHost::HandlerSet::afterConnecting, AskedFrom::audioThread, false },
                                           ClosingCase { SdkHost::HandlerSet::afterConnecting, AskedFrom::audioThread, true },
                                           ClosingCase { SdkHost::HandlerSet::beforeConnecting, AskedFrom::audioThread, false },
                                           ClosingCase { SdkHost::HandlerSet::beforeConnecting, AskedFrom::audioThread, true }),
                          closingCaseName);

#include "processor/ControllerSync.h"
#include "processor/HostValueReports.h"
#include "support/FakeVst3Client.h"
#include "support/StubAudioProcessor.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

// How JUCE's VST3 edit controller is brought up to date after a load made off the message thread,
// with JUCE's client and the host around the processor in this process: on the host's thread the
// load ran on, or by a job on the message thread after a load on the loading thread; the host's
// calls that makes, the threads they come from, and a value the host sets meanwhile. The test's
// own thread is the message thread, so a job runs while the test runs the message loop; the
// host's thread is another.

namespace
{
// A processor wired to a ControllerSync as the plug-in's is: its listener list changes under the
// sync's hold, a load off the message thread tells the host through HostValueReports where it
// may and leaves the rest to the sync, and the sync is detached first when it goes.
class SyncedProcessor final : public StubAudioProcessor
{
public:
    static constexpr int numValues = 4;

    SyncedProcessor()
    {
        for (int i = 0; i < numValues; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "value" + juce::String (i), 1 },
                                                         "Value " + juce::String (i), 0.0f, 1.0f, 0.5f));
    }

    ~SyncedProcessor() override { sync.detach(); }

    void addListener (juce::AudioProcessorListener* listener) override
    {
        const auto hold = sync.holdListeners();
        juce::AudioProcessor::addListener (listener);
    }

    void removeListener (juce::AudioProcessorListener* listener) override
    {
        const auto hold = sync.holdListeners();
        juce::AudioProcessor::removeListener (listener);
    }

    int getNumPrograms() override { return 4; }
    int getCurrentProgram() override { return program.load(); }
    void setCurrentProgram (int p) override { program.store (p); }

    // A load on the calling thread, which is not the message thread: every value set to
    // `value`, `newProgram` made current. `hostAsked`: a program change; with `mayCallHost` the
    // calling thread is the host's, without it the plug-in's loading thread, where the host is
    // told nothing.
    void load (float value, int newProgram, bool hostAsked, bool mayCallHost)
    {
        program.store (newProgram);

        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost (value);

        bool toldEveryValue = false;
        const bool heard = reports.presetLoaded (getParameters(), true, hostAsked, [] (int) { return true; }, mayCallHost,
                                                 &toldEveryValue);
        const bool notice = ! heard && ! hostAsked;

        if (mayCallHost)
            sync.loadedOnHostThread (toldEveryValue, notice);
        else
            sync.loadedOffHostThreads (notice);
    }

    // The same on a thread of its own, as a host's thread (or the loading thread).
    void loadOnAnotherThread (float value, int newProgram, bool hostAsked, bool mayCallHost)
    {
        std::thread loading ([&] { load (value, newProgram, hostAsked, mayCallHost); });
        loading.join();
    }

    HostValueReports reports { [] (int, float) {} };

private:
    struct Unheard final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } own;

    std::atomic<int> program { 0 };

public:
    ControllerSync sync { *this, own, reports };
};

Steinberg::Vst::ParamID idOf (SyncedProcessor& processor, int index)
{
    return clientParameterId (*processor.getParameters()[index]);
}

// The processor, JUCE's client on it and the host, made in that order and gone in the other.
struct Instance
{
    explicit Instance (FakeVst3Host::HandlerSet order)
        : processor (std::make_unique<SyncedProcessor>()),
          client (std::make_unique<FakeVst3Client> (*processor)),
          host (*client, order, [this] (Steinberg::FUnknown* handler)
          {
              if (processor != nullptr)
                  processor->reports.setComponentHandler (handler);
          })
    {
    }

    std::unique_ptr<SyncedProcessor> processor;
    std::unique_ptr<FakeVst3Client> client;
    FakeVst3Host host;
};

std::string orderName (FakeVst3Host::HandlerSet order)
{
    return order == FakeVst3Host::HandlerSet::beforeConnecting ? "HandlerSetFirst" : "HandlerSetAfterConnecting";
}

// Runs the message loop until every message posted so far has run: one posted now runs after
// them.
void runWhatIsPosted()
{
    auto ran = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([ran] { ran->store (true); });
    EXPECT_TRUE (waiting::pumpUntil ([&] { return ran->load(); }));
}

// A wait that never ends has left a thread stuck for good: nothing after it in this process could
// run, so the process ends here, failed.
[[noreturn]] void endStuckRun (const char* what)
{
    ADD_FAILURE() << what;
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (1);
}
} // namespace

// The host sets a value on its own thread while a catch-up brings the controller up to date with
// a load: between the catch-up's reading of the processor's value and its setting of the
// controller's. The host's set takes two steps (JUCE's client): the controller takes the value,
// then passes it on to the processor. The catch-up runs on the message thread after a load on the
// loading thread, where a host calling the controller from its UI thread meets it: the second
// step lands right after the first, later in the catch-up, or after it. Or it runs on the host's
// thread of the load, inside the host's call, where only a set from a second thread of the host's
// meets it: its second step lands right after the first, or after the host's call returned (one
// landing later in the catch-up could leave the host asked to read the load's value, and the SDK
// has a host call the controller from one thread). The host's value stays in the processor, in
// the controller and in the host's view; every other value is the load's in the processor and the
// controller, and in the host's view where the host heard of the load (on its thread); and no
// call reaches the host from the message thread.
namespace
{
enum class SecondStep { rightAfterTheFirst, laterInTheCatchUp, afterTheCatchUp };
enum class CatchUpOn { hostThread, messageThread };

struct RaceCase
{
    FakeVst3Host::HandlerSet order;
    CatchUpOn catchUpOn;
    SecondStep secondStep;
};

std::string raceCaseName (const testing::TestParamInfo<RaceCase>& info)
{
    const char* steps[] = { "SecondStepRightAfterTheFirst", "SecondStepLaterInTheCatchUp", "SecondStepAfterTheCatchUp" };
    return orderName (info.param.order) + (info.param.catchUpOn == CatchUpOn::hostThread ? "OnTheHostsThread" : "OnTheMessageThread")
         + steps[(int) info.param.secondStep];
}

class HostValueDuringTheCatchUp : public testing::TestWithParam<RaceCase> {};
} // namespace

TEST_P (HostValueDuringTheCatchUp, StaysInProcessorControllerAndHostView)
{
    const auto secondStep = GetParam().secondStep;
    const bool onHostThread = GetParam().catchUpOn == CatchUpOn::hostThread;
    Instance instance (GetParam().order);
    auto& processor = *instance.processor;
    auto& client = *instance.client;
    auto& host = instance.host;

    constexpr int target = 1;
    const auto targetId = idOf (processor, target);
    constexpr float loaded = 0.2f, hostsValue = 0.9f;

    // The host's set, on its thread; held between its steps when the second comes later.
    std::atomic<bool> holdBetweenSteps { secondStep != SecondStep::rightAfterTheFirst }, between { false }, goOn { false };
    client.betweenSteps = [&] (Steinberg::Vst::ParamID id)
    {
        if (id != targetId || ! holdBetweenSteps.load())
            return;

        between.store (true);
        waiting::waitUntil ([&] { return goOn.load(); });
    };

    std::thread hostThread;
    std::atomic<bool> hostSetStarted { false };
    const auto finishHostSet = [&]
    {
        goOn.store (true);

        if (hostThread.joinable())
            hostThread.join();
    };
    const juce::ScopeGuard endHostSet { [&]
    {
        finishHostSet();
        client.betweenSteps = nullptr;
    } };

    ControllerSync::Seams seams;
    seams.beforeControllerSet = [&] (int index)
    {
        if (index == target && ! hostSetStarted.exchange (true))
        {
            hostThread = std::thread ([&] { host.setByHost (targetId, hostsValue); });

            if (holdBetweenSteps.load())
                waiting::waitUntil ([&] { return between.load(); });
            else
                hostThread.join();
        }
        else if (index == target + 1 && secondStep == SecondStep::laterInTheCatchUp)
        {
            finishHostSet();
        }
    };
    processor.sync.setSeams (&seams);
    const juce::ScopeGuard noSeams { [&] { processor.sync.setSeams (nullptr); } };

    processor.loadOnAnotherThread (loaded, 2, true, onHostThread);

    // Until the catch-up has been over the other values; it runs whole between two checks.
    const auto othersLoaded = [&]
    {
        for (int i = 0; i < SyncedProcessor::numValues; ++i)
            if (i != target && std::abs (client.getParamNormalized (idOf (processor, i)) - loaded) > 1.0e-6)
                return false;

        return true;
    };
    ASSERT_TRUE (waiting::pumpUntil (othersLoaded));
    ASSERT_TRUE (hostSetStarted.load()) << "the catch-up never came to the value";

    if (secondStep == SecondStep::afterTheCatchUp)
        finishHostSet();

    const auto settled = [&]
    {
        return std::abs (processor.getParameters()[target]->getValue() - hostsValue) < 1.0e-6f
            && std::abs (client.getParamNormalized (targetId) - hostsValue) < 1.0e-6
            && std::abs (host.shown (targetId) - hostsValue) < 1.0e-6;
    };
    waiting::pumpUntil (settled);
    runWhatIsPosted();

    EXPECT_NEAR (processor.getParameters()[target]->getValue(), hostsValue, 1.0e-6f) << "the processor";
    EXPECT_NEAR (client.getParamNormalized (targetId), hostsValue, 1.0e-6) << "the controller";
    EXPECT_NEAR (host.shown (targetId), hostsValue, 1.0e-6) << "the host's view";
    EXPECT_EQ (host.callsOnTheMessageThread(), 0) << "host calls from the plug-in's message thread";

    for (int i = 0; i < SyncedProcessor::numValues; ++i)
    {
        if (i == target)
            continue;

        EXPECT_NEAR (processor.getParameters()[i]->getValue(), loaded, 1.0e-6f) << "value " << i;
        EXPECT_NEAR (client.getParamNormalized (idOf (processor, i)), loaded, 1.0e-6) << "value " << i;

        if (onHostThread)
            EXPECT_NEAR (host.shown (idOf (processor, i)), loaded, 1.0e-6) << "value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (ControllerSync, HostValueDuringTheCatchUp,
                          testing::Values (RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, CatchUpOn::messageThread, SecondStep::rightAfterTheFirst },
                                           RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, CatchUpOn::messageThread, SecondStep::laterInTheCatchUp },
                                           RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, CatchUpOn::messageThread, SecondStep::afterTheCatchUp },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, CatchUpOn::messageThread, SecondStep::rightAfterTheFirst },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, CatchUpOn::messageThread, SecondStep::laterInTheCatchUp },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, CatchUpOn::messageThread, SecondStep::afterTheCatchUp },
                                           RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, CatchUpOn::hostThread, SecondStep::rightAfterTheFirst },
                                           RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, CatchUpOn::hostThread, SecondStep::afterTheCatchUp },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, CatchUpOn::hostThread, SecondStep::rightAfterTheFirst },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, CatchUpOn::hostThread, SecondStep::afterTheCatchUp }),
                          raceCaseName);

// What the host hears of a load made off the message thread beyond what the load told it: no
// performEdit (the user edited nothing); after a load on the host's thread, the controller holds
// the values as the load returns, and one "values changed" restart, on that thread, when the host
// heard nothing of the values through its handler; after a load on the loading thread, no call at
// all (the host hears the values from the output of the next process call), the controller
// brought up to date by the message thread all the same. A load the host did not ask for also
// moves the controller's program parameter, which a restart makes the host read. Nothing sets the
// processor's values.
namespace
{
struct CallsCase
{
    const char* name;
    FakeVst3Host::HandlerSet order;
    bool hostAsked, mayCallHost;
    int editsByTheLoad, restarts;
};

class HostCallsAfterALoad : public testing::TestWithParam<CallsCase> {};

struct SetCounter final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++sets; }
    void parameterGestureChanged (int, bool) override {}
    std::atomic<int> sets { 0 };
};
} // namespace

TEST_P (HostCallsAfterALoad, AreOneRestartOnTheHostsThreadAtMostAndNoEdit)
{
    const auto& c = GetParam();
    Instance instance (c.order);
    auto& processor = *instance.processor;
    auto& client = *instance.client;
    auto& host = instance.host;
    constexpr float loaded = 0.2f;
    constexpr int program = 3;

    const auto controllerHolds = [&]
    {
        for (int i = 0; i < SyncedProcessor::numValues; ++i)
            if (std::abs (client.getParamNormalized (idOf (processor, i)) - loaded) > 1.0e-6)
                return false;

        return true;
    };

    processor.loadOnAnotherThread (loaded, program, c.hostAsked, c.mayCallHost);
    const int editsByTheLoad = host.edits();
    EXPECT_EQ (editsByTheLoad, c.editsByTheLoad);

    if (c.mayCallHost)
    {
        EXPECT_TRUE (controllerHolds()) << "the controller as the load on the host's thread returned";
        EXPECT_EQ (host.restarts(), c.restarts) << "restarts as the load on the host's thread returned";
    }

    SetCounter counter;

    for (auto* parameter : processor.getParameters())
        parameter->addListener (&counter);

    const bool heard = c.editsByTheLoad > 0 || c.restarts > 0;
    const auto upToDate = [&]
    {
        for (int i = 0; i < SyncedProcessor::numValues; ++i)
            if (heard && std::abs (host.shown (idOf (processor, i)) - loaded) > 1.0e-6)
                return false;

        return controllerHolds() && host.restarts() == c.restarts;
    };
    EXPECT_TRUE (waiting::pumpUntil (upToDate));
    runWhatIsPosted();

    EXPECT_EQ (host.edits() - editsByTheLoad, 0) << "performEdit after the load";
    EXPECT_EQ (host.restarts(), c.restarts);
    EXPECT_EQ (host.callsOnTheMessageThread(), 0) << "host calls from the plug-in's message thread";

    for (const auto& read : host.restartReads())
        for (int i = 0; i < SyncedProcessor::numValues; ++i)
            EXPECT_NEAR (read.at (idOf (processor, i)), loaded, 1.0e-6) << "a restart came before the controller held the values";

    EXPECT_EQ (counter.sets.load(), 0) << "the catch-up set the processor's values";

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&counter);

    if (! c.hostAsked)
    {
        EXPECT_NEAR (client.getParamNormalized (FakeVst3Client::programId), program / 3.0, 1.0e-6) << "the controller's program parameter";

        if (c.restarts > 0)
            EXPECT_NEAR (host.shown (FakeVst3Client::programId), program / 3.0, 1.0e-6) << "the host's program";
    }
}

INSTANTIATE_TEST_SUITE_P (ControllerSync, HostCallsAfterALoad,
                          testing::Values (
                              // The host heard every value from the load, on its thread.
                              CallsCase { "HandlerSetFirstProgramChangeOnTheHostsThread", FakeVst3Host::HandlerSet::beforeConnecting, true, true, SyncedProcessor::numValues, 0 },
                              // The plug-in's loading thread, and its message thread, tell the host nothing.
                              CallsCase { "HandlerSetFirstProgramChangeOnTheLoadingThread", FakeVst3Host::HandlerSet::beforeConnecting, true, false, 0, 0 },
                              CallsCase { "HandlerSetFirstPresetOnTheLoadingThread", FakeVst3Host::HandlerSet::beforeConnecting, false, false, 0, 0 },
                              CallsCase { "HandlerSetAfterConnectingProgramChangeOnTheLoadingThread", FakeVst3Host::HandlerSet::afterConnecting, true, false, 0, 0 },
                              // The processor has no handler to tell: the host is asked to read, on its thread.
                              CallsCase { "HandlerSetAfterConnectingProgramChange", FakeVst3Host::HandlerSet::afterConnecting, true, true, 0, 1 },
                              CallsCase { "HandlerSetAfterConnectingPreset", FakeVst3Host::HandlerSet::afterConnecting, false, true, 0, 1 }),
                          [] (const testing::TestParamInfo<CallsCase>& info) { return std::string (info.param.name); });

// The host, answering the "values changed" restart a load on its thread asks for, terminates the
// controller right there, on that thread (JUCE's client leaves the processor's listeners first),
// as a host closing the plug-in from its UI thread may: the call is made with no lock of the
// plug-in's held, so the termination waits for nothing, and the processor keeps the load.
TEST (ControllerSync, ControllerTerminatedInsideTheRestartWaitsForNothing)
{
    Instance instance (FakeVst3Host::HandlerSet::afterConnecting);
    std::atomic<bool> terminated { false }, loadReturned { false };

    instance.host.duringCall = [&]
    {
        if (! terminated.exchange (true))
            instance.client->terminate();
    };

    std::thread loading ([&]
    {
        instance.processor->load (0.2f, 1, true, true);
        loadReturned.store (true);
    });

    if (! waiting::waitUntil ([&] { return loadReturned.load(); }))
        endStuckRun ("the controller's termination inside the host's call waited for the plug-in");

    loading.join();
    instance.host.duringCall = nullptr;
    EXPECT_TRUE (terminated.load()) << "the host was not asked to read";
    EXPECT_NEAR (instance.processor->getParameters()[0]->getValue(), 0.2f, 1.0e-6f);
}

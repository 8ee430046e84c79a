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

// What the message thread's job does after a load made off it, with JUCE's VST3 client and the
// host around the processor in this process: the host's calls it makes, and a value the host
// sets while it runs. The test's own thread is the message thread, so the job runs while the
// test runs the message loop; the host's thread is another.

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
    // `value`, `newProgram` made current. `hostAsked`: a program change; without `mayCallHost`
    // (the plug-in's loading thread) the host is told nothing here.
    void load (float value, int newProgram, bool hostAsked, bool mayCallHost)
    {
        program.store (newProgram);

        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost (value);

        bool toldEveryValue = false;
        const bool heard = reports.presetLoaded (getParameters(), true, hostAsked, [] (int) { return true; }, mayCallHost,
                                                 &toldEveryValue);
        sync.loadedOffMessageThread (toldEveryValue, ! heard && ! hostAsked);
    }

    // The same on a thread of its own, as a host's thread.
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

// The host sets a value on its own thread while the job brings the controller up to date with a
// load: between the job's reading of the processor's value and its setting of the controller's.
// The host's set takes two steps (JUCE's client): the controller takes the value, then passes it
// on to the processor; the second step lands right after the first, later in the job, or after
// the job. The host's value stays in the processor, in the controller and in the host's view, and
// every other value is the load's.
namespace
{
enum class SecondStep { rightAfterTheFirst, laterInTheJob, afterTheJob };

struct RaceCase
{
    FakeVst3Host::HandlerSet order;
    SecondStep secondStep;
};

std::string raceCaseName (const testing::TestParamInfo<RaceCase>& info)
{
    const char* steps[] = { "SecondStepRightAfterTheFirst", "SecondStepLaterInTheJob", "SecondStepAfterTheJob" };
    return orderName (info.param.order) + steps[(int) info.param.secondStep];
}

class HostValueDuringTheJob : public testing::TestWithParam<RaceCase> {};
} // namespace

TEST_P (HostValueDuringTheJob, StaysInProcessorControllerAndHostView)
{
    const auto secondStep = GetParam().secondStep;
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
        else if (index == target + 1 && secondStep == SecondStep::laterInTheJob)
        {
            finishHostSet();
        }
    };
    processor.sync.setSeams (&seams);
    const juce::ScopeGuard noSeams { [&] { processor.sync.setSeams (nullptr); } };

    processor.loadOnAnotherThread (loaded, 2, true, true);

    // Until the job has been over the other values; it runs whole between two checks.
    const auto othersLoaded = [&]
    {
        for (int i = 0; i < SyncedProcessor::numValues; ++i)
            if (i != target && std::abs (client.getParamNormalized (idOf (processor, i)) - loaded) > 1.0e-6)
                return false;

        return true;
    };
    ASSERT_TRUE (waiting::pumpUntil (othersLoaded));
    ASSERT_TRUE (hostSetStarted.load()) << "the job never came to the value";

    if (secondStep == SecondStep::afterTheJob)
        finishHostSet();

    const auto settled = [&]
    {
        return std::abs (processor.getParameters()[target]->getValue() - hostsValue) < 1.0e-6f
            && std::abs (client.getParamNormalized (targetId) - hostsValue) < 1.0e-6
            && std::abs (host.shown (targetId) - hostsValue) < 1.0e-6;
    };
    waiting::pumpUntil (settled);

    EXPECT_NEAR (processor.getParameters()[target]->getValue(), hostsValue, 1.0e-6f) << "the processor";
    EXPECT_NEAR (client.getParamNormalized (targetId), hostsValue, 1.0e-6) << "the controller";
    EXPECT_NEAR (host.shown (targetId), hostsValue, 1.0e-6) << "the host's view";

    for (int i = 0; i < SyncedProcessor::numValues; ++i)
    {
        if (i == target)
            continue;

        EXPECT_NEAR (processor.getParameters()[i]->getValue(), loaded, 1.0e-6f) << "value " << i;
        EXPECT_NEAR (client.getParamNormalized (idOf (processor, i)), loaded, 1.0e-6) << "value " << i;
        EXPECT_NEAR (host.shown (idOf (processor, i)), loaded, 1.0e-6) << "value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (ControllerSync, HostValueDuringTheJob,
                          testing::Values (RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, SecondStep::rightAfterTheFirst },
                                           RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, SecondStep::laterInTheJob },
                                           RaceCase { FakeVst3Host::HandlerSet::beforeConnecting, SecondStep::afterTheJob },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, SecondStep::rightAfterTheFirst },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, SecondStep::laterInTheJob },
                                           RaceCase { FakeVst3Host::HandlerSet::afterConnecting, SecondStep::afterTheJob }),
                          raceCaseName);

// What the host hears of a load made off the message thread beyond what the load told it: no
// performEdit (the user edited nothing), and one "values changed" restart when it heard nothing
// of the values, made once the controller holds them. A load the host did not ask for also moves
// the controller's program parameter, which the restart makes the host read. The job sets
// nothing of the processor's.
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

TEST_P (HostCallsAfterALoad, AreOneRestartAtMostAndNoEdit)
{
    const auto& c = GetParam();
    Instance instance (c.order);
    auto& processor = *instance.processor;
    auto& client = *instance.client;
    auto& host = instance.host;
    constexpr float loaded = 0.2f;
    constexpr int program = 3;

    processor.loadOnAnotherThread (loaded, program, c.hostAsked, c.mayCallHost);
    const int editsByTheLoad = host.edits();
    EXPECT_EQ (editsByTheLoad, c.editsByTheLoad);

    SetCounter counter;

    for (auto* parameter : processor.getParameters())
        parameter->addListener (&counter);

    const auto upToDate = [&]
    {
        for (int i = 0; i < SyncedProcessor::numValues; ++i)
            if (std::abs (client.getParamNormalized (idOf (processor, i)) - loaded) > 1.0e-6
                || std::abs (host.shown (idOf (processor, i)) - loaded) > 1.0e-6)
                return false;

        return host.restarts() == c.restarts;
    };
    EXPECT_TRUE (waiting::pumpUntil (upToDate));
    runWhatIsPosted();

    EXPECT_EQ (host.edits() - editsByTheLoad, 0) << "performEdit from the message thread";
    EXPECT_EQ (host.restarts(), c.restarts);

    for (const auto& read : host.restartReads())
        for (int i = 0; i < SyncedProcessor::numValues; ++i)
            EXPECT_NEAR (read.at (idOf (processor, i)), loaded, 1.0e-6) << "a restart came before the controller held the values";

    EXPECT_EQ (counter.sets.load(), 0) << "the job set the processor's values";

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&counter);

    const bool noticed = ! c.hostAsked && c.restarts > 0;
    const double programValue = client.getParamNormalized (FakeVst3Client::programId);

    if (noticed)
    {
        EXPECT_NEAR (programValue, program / 3.0, 1.0e-6) << "the controller's program parameter";
        EXPECT_NEAR (host.shown (FakeVst3Client::programId), program / 3.0, 1.0e-6) << "the host's program";
    }
}

INSTANTIATE_TEST_SUITE_P (ControllerSync, HostCallsAfterALoad,
                          testing::Values (
                              // The host heard every value from the load, on its thread.
                              CallsCase { "HandlerSetFirstProgramChangeOnTheHostsThread", FakeVst3Host::HandlerSet::beforeConnecting, true, true, SyncedProcessor::numValues, 0 },
                              // The plug-in's loading thread tells the host nothing.
                              CallsCase { "HandlerSetFirstProgramChangeOnTheLoadingThread", FakeVst3Host::HandlerSet::beforeConnecting, true, false, 0, 1 },
                              CallsCase { "HandlerSetFirstPresetOnTheLoadingThread", FakeVst3Host::HandlerSet::beforeConnecting, false, false, 0, 1 },
                              // The processor has no handler to tell.
                              CallsCase { "HandlerSetAfterConnectingProgramChange", FakeVst3Host::HandlerSet::afterConnecting, true, true, 0, 1 },
                              CallsCase { "HandlerSetAfterConnectingPreset", FakeVst3Host::HandlerSet::afterConnecting, false, true, 0, 1 }),
                          [] (const testing::TestParamInfo<CallsCase>& info) { return std::string (info.param.name); });

// The host, handed a call the job makes, closes the plug-in on another of its threads before it
// answers: the controller terminated (JUCE's client leaves the processor's listeners first), or
// that and the processor gone. Neither waits for the call; the job touches nothing of theirs
// after it.
namespace
{
struct ClosingCase
{
    const char* name;
    FakeVst3Host::HandlerSet order;
    bool processorGoes;
};

class PluginClosedDuringAHostCall : public testing::TestWithParam<ClosingCase> {};
} // namespace

TEST_P (PluginClosedDuringAHostCall, EndsWithoutWaitingForTheCall)
{
    const auto& c = GetParam();
    Instance instance (c.order);
    std::atomic<bool> closing { false }, closed { false };
    std::thread closer;

    instance.host.duringCall = [&]
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread() || closing.exchange (true))
            return;

        closer = std::thread ([&]
        {
            instance.client->terminate();

            if (c.processorGoes)
                instance.processor.reset();

            closed.store (true);
        });

        if (! waiting::waitUntil ([&] { return closed.load(); }))
            endStuckRun ("the plug-in's close waited for the host's call");
    };

    // A load that leaves the host a call from the message thread.
    instance.processor->loadOnAnotherThread (0.2f, 1, true, false);
    EXPECT_TRUE (waiting::pumpUntil ([&] { return closed.load(); }));
    closer.join();
    instance.host.duringCall = nullptr;

    if (! c.processorGoes)
    {
        EXPECT_NEAR (instance.processor->getParameters()[0]->getValue(), 0.2f, 1.0e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P (ControllerSync, PluginClosedDuringAHostCall,
                          testing::Values (ClosingCase { "HandlerSetFirstControllerTerminated", FakeVst3Host::HandlerSet::beforeConnecting, false },
                                           ClosingCase { "HandlerSetFirstProcessorGone", FakeVst3Host::HandlerSet::beforeConnecting, true },
                                           ClosingCase { "HandlerSetAfterConnectingControllerTerminated", FakeVst3Host::HandlerSet::afterConnecting, false },
                                           ClosingCase { "HandlerSetAfterConnectingProcessorGone", FakeVst3Host::HandlerSet::afterConnecting, true }),
                          [] (const testing::TestParamInfo<ClosingCase>& info) { return std::string (info.param.name); });

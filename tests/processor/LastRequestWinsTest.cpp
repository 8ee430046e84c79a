// Program changes, preset loads and state restores made on different threads while another is
// under way: a restore that waited for a load, a request made while another one's listeners are
// told, and changes made meanwhile by the user or the host. Whatever their order, the instance
// ends holding the last one made whole, and every change of what the preset holds marks it
// modified.
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/ProgramValues.h"
#include "support/Waiting.h"

#include "processor/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace last_request_wins_test
{
namespace
{
// A program as a saved state of it holds it, read from an instance of its own.
struct Program
{
    int index = -1;
    juce::String presetName, chain, analyzer;
    std::vector<float> values;
    juce::MemoryBlock state;
};

Program programAt (int index)
{
    OrvaneAudioProcessor reference;
    reference.setCurrentProgram (index);
    Program program { index, reference.getCurrentPresetName(), reference.getFxChainString(), reference.getCurrentAnalyzerName(),
                      heldValues (reference), {} };
    reference.getStateInformation (program.state);
    return program;
}

// Two programs that differ in their names, chains and values.
std::pair<Program, Program> twoPrograms()
{
    auto a = programAt (1), b = programAt (2);

    for (int i = 3; (a.chain == b.chain || firstDifference (a.values, b.values).empty()) && i < 16; ++i)
        b = programAt (i);

    return { std::move (a), std::move (b) };
}

// The factory content in place, a fresh user folder, and two programs read from it.
struct Rig
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    const std::pair<Program, Program> programs = twoPrograms();
};

// What differs between what the instance holds and a program, empty when nothing does.
juce::String differenceFrom (OrvaneAudioProcessor& p, const Program& program)
{
    juce::String wrong;

    if (p.getCurrentPresetName() != program.presetName)
        wrong << "preset " << p.getCurrentPresetName().quoted() << " ";

    if (p.getFxChainString() != program.chain)
        wrong << "chain " << p.getFxChainString().quoted() << " ";

    if (p.getCurrentAnalyzerName() != program.analyzer)
        wrong << "analyzer " << p.getCurrentAnalyzerName().quoted() << " ";

    if (const auto values = firstDifference (heldValues (p), program.values); ! values.empty())
        wrong << "value " << juce::String (values);

    return wrong.isEmpty() ? juce::String() : wrong + "(expected " + program.presetName + ")";
}

// The same of a state saved now, restored by an instance of its own.
juce::String differenceOfASaveFrom (OrvaneAudioProcessor& p, const Program& program)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    OrvaneAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    return differenceFrom (restored, program);
}

// Nothing asked and nothing loading: whatever was made after another has been made.
bool settled (OrvaneAudioProcessor& p)
{
    return p.getPresetLoads().getAskedProgram() < 0 && ! p.isLoading() && ! p.getPresetLoads().isLoaderBusy();
}

// Holds the first listener call of one parameter after it is armed, on whatever thread, until
// released: a load or restore then stands in the middle of telling its listeners.
struct ListenerHold : juce::AudioProcessorParameter::Listener
{
    explicit ListenerHold (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ListenerHold() override
    {
        release();
        parameter.removeListener (this);
    }

    void parameterValueChanged (int, float) override
    {
        if (armed.exchange (false))
        {
            held.store (true);
            waiting::waitUntil ([this] { return released.load(); });
        }
    }

    void parameterGestureChanged (int, bool) override {}

    void release() { released.store (true); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<bool> armed { true }, held { false }, released { false };
};

// Where a request is made: a host thread (a second one for a second request), or an audio
// thread of a prepared instance, where it only asks and the loading thread makes it.
enum class Thread { host, audio };

struct Request
{
    Thread thread;
    bool restore; // else a program change
};

void make (OrvaneAudioProcessor& p, const Request& request, const Program& program)
{
    const auto run = [&]
    {
        if (request.restore)
            p.setStateInformation (program.state.getData(), (int) program.state.getSize());
        else
            p.setCurrentProgram (program.index);
    };

    std::thread ([&]
    {
        if (request.thread == Thread::audio)
            processLockedBlock (p); // a thread that processes: a request there only asks

        run();
    }).join();
}

struct OrderCase
{
    const char* name;
    Request first, second;
    bool prepared;
};

class RequestWhileAnotherTellsItsListeners : public ::testing::TestWithParam<OrderCase>
{
};
} // namespace

// The first request stands in its listener calls while the second is made on another thread:
// the second returns without waiting for it, and the instance ends holding the second whole.
TEST_P (RequestWhileAnotherTellsItsListeners, EndsAsTheLastMadeIt)
{
    const auto& c = GetParam();
    const Rig rig;
    const auto& a = rig.programs.first;
    const auto& b = rig.programs.second;
    ASSERT_NE (a.chain, b.chain);

    OrvaneAudioProcessor p;

    if (c.prepared)
        p.prepareToPlay (48000.0, 256);

    ListenerHold hold (*p.getParameters()[0]);
    std::thread first ([&] { make (p, c.first, a); });
    ASSERT_TRUE (waiting::waitUntil ([&] { return hold.held.load(); })) << "the first request never told its listeners";

    // Made, or left to be made, while the first is held: a program change returns without
    // waiting for it. A restore is made at once too, but telling its own listeners it meets
    // JUCE's lock of the parameter held, which JUCE holds around each listener call.
    std::atomic<bool> secondReturned { false };
    std::thread second ([&]
    {
        make (p, c.second, b);
        secondReturned.store (true);
    });
    const bool madeMeanwhile = waiting::waitUntil ([&]
    {
        return c.second.restore ? p.getCurrentPresetName() == b.presetName : secondReturned.load();
    });
    hold.release();
    second.join();
    first.join();
    EXPECT_TRUE (madeMeanwhile) << "the second request waited for the first one's listeners";

    ASSERT_TRUE (waiting::waitUntil ([&] { return settled (p) && differenceFrom (p, b).isEmpty(); }))
        << differenceFrom (p, b).toStdString();

    EXPECT_EQ (differenceOfASaveFrom (p, b), juce::String()) << "the save";
}

INSTANTIATE_TEST_SUITE_P (
    LastRequestConcurrent, RequestWhileAnotherTellsItsListeners,
    ::testing::Values (OrderCase { "RestoreThenPick", { Thread::host, true }, { Thread::host, false }, true },
                       OrderCase { "RestoreThenPickUnprepared", { Thread::host, true }, { Thread::host, false }, false },
                       OrderCase { "PickThenRestore", { Thread::host, false }, { Thread::host, true }, true },
                       OrderCase { "PickThenPick", { Thread::host, false }, { Thread::host, false }, true },
                       OrderCase { "PickThenPickUnprepared", { Thread::host, false }, { Thread::host, false }, false },
                       OrderCase { "RestoreThenAsk", { Thread::host, true }, { Thread::audio, false }, true },
                       OrderCase { "PickThenAsk", { Thread::host, false }, { Thread::audio, false }, true },
                       OrderCase { "AskThenPick", { Thread::audio, false }, { Thread::host, false }, true },
                       OrderCase { "AskThenRestore", { Thread::audio, false }, { Thread::host, true }, true },
                       OrderCase { "AskThenAsk", { Thread::audio, false }, { Thread::audio, false }, true }),
    [] (const ::testing::TestParamInfo<OrderCase>& param) { return std::string (param.param.name); });

// A restore that waits for a load under way (on a host thread, or on the loading thread after an
// ask on an audio thread) sets every value its state holds once that load is in place, whatever
// the load set: the instance ends on the restored program whole, and so does a save.
TEST (LastRequestConcurrent, ARestoreThatWaitedForALoadSetsItsStateWhole)
{
    const Rig rig;
    const auto& a = rig.programs.first;
    const auto& b = rig.programs.second;

    for (const auto loadThread : { Thread::host, Thread::audio })
    {
        SCOPED_TRACE (loadThread == Thread::host ? "B loads on a host thread" : "B loads on the loading thread");
        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        p.setCurrentProgram (a.index);
        ASSERT_EQ (differenceFrom (p, a), juce::String());

        // While B stages, another thread restores A's state; B goes on once the restore has read
        // it and waits.
        std::atomic<bool> restoreWaits { false };
        std::thread restorer;
        PresetLoads::Seams seams;
        seams.staging = [&]
        {
            if (restorer.joinable())
                return;

            restorer = std::thread ([&] { p.setStateInformation (a.state.getData(), (int) a.state.getSize()); });
            waiting::waitUntil ([&] { return restoreWaits.load(); });
        };
        seams.restoring = [&] { restoreWaits.store (true); };
        p.getPresetLoads().setSeams (&seams);

        make (p, { loadThread, false }, b);
        ASSERT_TRUE (waiting::waitUntil ([&] { return restorer.joinable(); })) << "B never staged";
        restorer.join();
        ASSERT_TRUE (waiting::waitUntil ([&] { return settled (p); }));
        p.getPresetLoads().setSeams (nullptr);

        EXPECT_EQ (differenceFrom (p, a), juce::String());

        EXPECT_EQ (differenceOfASaveFrom (p, a), juce::String()) << "the save";
    }
}

// While the loading thread tells the listeners of a program asked on an audio thread, another
// thread changes what the preset holds: the change is no part of the load, and marks the preset
// modified, as the same change made after the load does.
TEST (LastRequestConcurrent, AChangeMadeWhileALoadTellsItsListenersMarksThePresetModified)
{
    const Rig rig;
    const auto& a = rig.programs.first;
    const auto& b = rig.programs.second;

    struct Change
    {
        const char* name;
        std::function<void (OrvaneAudioProcessor&)> make;
    };

    const Change changes[] = {
        { "another analyzer", [] (OrvaneAudioProcessor& p)
          {
              for (const auto& entry : p.getVoiceLibrary().getAnalyzers())
                  if (entry.name != p.getCurrentAnalyzerName())
                  {
                      ASSERT_TRUE (p.loadAnalyzer (entry.name));
                      return;
                  }

              FAIL() << "one analyzer only";
          } },
        { "a module added", [] (OrvaneAudioProcessor& p) { p.addModule ("Chorus"); } },
        { "a parameter moved", [] (OrvaneAudioProcessor& p)
          {
              auto* parameter = p.getParameters()[ParamIndex::outputGain];
              parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);
          } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        p.setCurrentProgram (a.index);
        ASSERT_FALSE (p.isPresetModified());

        ListenerHold hold (*p.getParameters()[0]);
        make (p, { Thread::audio, false }, b);
        ASSERT_TRUE (waiting::waitUntil ([&] { return hold.held.load(); })) << "B never told its listeners";

        change.make (p);
        hold.release();
        ASSERT_TRUE (waiting::waitUntil ([&] { return settled (p); }));

        EXPECT_EQ (p.getCurrentPresetName(), b.presetName);
        EXPECT_TRUE (p.isPresetModified());
    }
}
} // namespace last_request_wins_test

namespace last_request_wins_test
{
// The browser names a preset current (after a save, a rename) while a host thread changes
// programs: however the two meet, what a save names is the preset the instance holds as current.
TEST (LastRequestConcurrent, ASelectionChangedDuringLoadsIsPublishedAsItStands)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.setCurrentProgram (3);
    const auto bank = p.getCurrentBankName(), named = p.getCurrentPresetName();

    std::atomic<int> round { 0 }, done { 0 };
    std::atomic<bool> stop { false };
    const auto everyRound = [&] (std::function<void (int)> work)
    {
        return std::thread ([&, work]
        {
            for (int seen = 0;;)
            {
                waiting::waitUntil ([&] { return round.load() > seen || stop.load(); });

                if (stop.load())
                    return;

                seen = round.load();
                work (seen);
                ++done;
            }
        });
    };

    auto browser = everyRound ([&] (int) { p.setCurrentPresetByName (bank, named); });
    auto host = everyRound ([&] (int r) { p.setCurrentProgram (1 + r % 2); });

    for (int r = 1; r <= 100; ++r)
    {
        done.store (0);
        round.store (r);
        ASSERT_TRUE (waiting::waitUntil ([&] { return done.load() == 2; }));

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (state, nullptr);
        ASSERT_EQ (state->getStringAttribute ("presetName"), p.getCurrentPresetName()) << "round " << r;
    }

    stop.store (true);
    browser.join();
    host.join();
}
} // namespace last_request_wins_test

#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "fx/EchoLink.h"
#include "support/ProcessorHarness.h"

#include "support/FakeComponentHandler.h"
#include "support/FreshThread.h"
#include "support/Waiting.h"

#include <optional>
#include <thread>

// The values a block reports again after a preset load on the host's thread are no edits: a
// preset with the echo's two times apart and their link on comes through those blocks as loaded
// (the link copies one side to the other only when a side really changes) and unmodified.
TEST (HostValueReports, ALinkedEchoWithTwoTimesStaysAsLoadedThroughTheBlocksThatReportItAgain)
{
    TempFolder temp;
    writeBankFile (temp / "user" / "Presets" / "Echo_Bank.orv", "Echo Bank",
                   { presetObject ("Apart", { { "EchoLinked", "1" }, { "EchoFreeL", "0.3" }, { "EchoFreeR", "1.2" },
                                              { "__FX_CHAIN__", "Echo" } }) });
    const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp / "user");
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto [bank, index] = p.getPresetStore().locatePreset ("Echo Bank", "Apart");
    ASSERT_GE (index, 0);

    // Loaded as a host loads a program, on a thread other than the message thread; then a restore
    // before the next block, after which that block reports every value again.
    bool loaded = false;
    std::thread host ([&, b = bank, i = index] { loaded = p.loadPreset (b, i); });
    host.join();
    ASSERT_TRUE (loaded);

    juce::MemoryBlock state;
    p.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());

    // The blocks report the values again; then the link makes whatever copies it has pending,
    // as its timer would.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    p.getEchoLink().applyPending();

    auto real = [&p] (const char* id)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    };

    EXPECT_NEAR (real ("EchoFreeL"), 0.3f, 1.0e-4f);
    EXPECT_NEAR (real ("EchoFreeR"), 1.2f, 1.0e-4f);
    EXPECT_FALSE (p.isPresetModified());
}

namespace
{
// A parameter, the reports a block makes of it again, and the reports machinery with a clock
// the test moves by hand.
struct ReportsRig
{
    juce::AudioParameterFloat attack { "attack", "Attack", 0.0f, 1.0f, 0.5f };
    const juce::Array<juce::AudioProcessorParameter*> parameters { &attack };
    int reported = 0;
    double nowMs = 1000.0;
    HostValueReports reports { [this] (int, float) { ++reported; }, [this] { return nowMs; } };

    static bool all (int) { return true; }

    // A call of `samples` samples, with `during` run between its start and its end; how many
    // values it reported again.
    int block (int samples = 256, const std::function<void()>& during = {})
    {
        const int before = reported;
        reports.blockStarting (samples);

        if (during)
            during();

        reports.blockDone (parameters);
        return reported - before;
    }
};
} // namespace

// The watch after a load ends only once two calls with samples in a row have run from start to
// end with no load or restore under way: JUCE's client may ignore reports until just after a
// restore ends. Each call reports the changed value again; a restore that overlaps a call in any
// way, or begins and ends within it, keeps that call from counting, and a call without samples
// (a host's flush, which reaches the plug-in when it has buses) never counts.
TEST (HostValueReports, OnlyCallsWithSamplesThatRanClearOfEveryRestoreEndTheWatch)
{
    enum Call { clear, restoreAtTheStart, restoreAtTheEnd, restoreWithin, noSamples };

    // The calls after a load and a change, and how many reports each makes: the watch ends with
    // the second call that counts, which reports for the last time.
    const std::pair<const char*, std::vector<std::pair<Call, int>>> sequences[] = {
        { "a restore under way when the call starts", { { clear, 1 }, { restoreAtTheStart, 1 }, { clear, 1 }, { clear, 1 }, { clear, 0 } } },
        { "a restore under way when the call ends", { { clear, 1 }, { restoreAtTheEnd, 1 }, { clear, 1 }, { clear, 1 }, { clear, 0 } } },
        { "a restore begun and ended within the call", { { clear, 1 }, { restoreWithin, 1 }, { clear, 1 }, { clear, 1 }, { clear, 0 } } },
        { "calls without samples", { { noSamples, 1 }, { noSamples, 1 }, { noSamples, 1 }, { clear, 1 }, { noSamples, 1 }, { clear, 1 }, { clear, 0 } } },
    };

    for (const auto& [what, calls] : sequences)
    {
        SCOPED_TRACE (what);
        ReportsRig rig;
        std::optional<HostValueReports::LoadScope> underWay;

        // A load with no host handler to tell: it only starts the watch.
        EXPECT_FALSE (rig.reports.presetLoaded (rig.parameters, true, false, ReportsRig::all));
        rig.reports.parameterChanged (rig.attack, 0, 0.7f, false, false);

        for (size_t n = 0; n < calls.size(); ++n)
        {
            using Kind = HostValueReports::LoadScope::Kind;
            const auto [call, reports] = calls[n];

            if (call == restoreAtTheStart)
                underWay.emplace (rig.reports, Kind::restore);

            const int made = rig.block (call == noSamples ? 0 : 256, [&, c = call]
            {
                if (c == restoreAtTheStart)
                    underWay.reset();
                else if (c == restoreAtTheEnd)
                    underWay.emplace (rig.reports, Kind::restore); // held until the call has ended
                else if (c == restoreWithin)
                    HostValueReports::LoadScope restoring (rig.reports, Kind::restore);
            });

            underWay.reset();
            EXPECT_EQ (made, reports) << "call " << n;
        }

        EXPECT_FALSE (rig.reports.isWatching());
    }
}

// JUCE's client ignores reports until a moment after a restore on the host's thread has ended,
// and that moment cannot be seen from the plug-in. What can be seen is the restoring thread
// calling the plug-in again (a host syncing its controller asks for the program at once), which
// it can do only once the client has let it go. Until then, or for a second if it never comes,
// blocks do not count, however many run: the forced stand-in for a host thread held between
// the two ends of the restore.
TEST (HostValueReports, NoBlockCountsUntilTheRestoringThreadCallsAgainOrASecondHasPassed)
{
    for (const bool callsAgain : { true, false })
    {
        SCOPED_TRACE (callsAgain ? "the restoring thread calls again" : "it never does");
        ReportsRig rig;
        EXPECT_FALSE (rig.reports.presetLoaded (rig.parameters, true, false, ReportsRig::all));

        std::atomic<bool> restored { false }, again { false }, done { false };
        std::thread host ([&]
        {
            {
                const HostValueReports::LoadScope restoring (rig.reports, HostValueReports::LoadScope::Kind::restore);
                rig.reports.parameterChanged (rig.attack, 0, 0.3f, true, false);
            }

            restored = true;
            waiting::waitUntil ([&] { return again.load(); });

            if (callsAgain)
                rig.reports.hostCalled();

            done = true;
        });

        ASSERT_TRUE (waiting::waitUntil ([&] { return restored.load(); }));

        for (int b = 0; b < 6; ++b)
            EXPECT_EQ (rig.block(), 1) << "block " << b << " while the restoring thread is away";

        EXPECT_TRUE (rig.reports.isWatching());

        if (callsAgain)
        {
            again = true;
            ASSERT_TRUE (waiting::waitUntil ([&] { return done.load(); }));
        }
        else
        {
            rig.nowMs += 999.0;
            EXPECT_EQ (rig.block(), 1);
            EXPECT_EQ (rig.block(), 1);
            rig.nowMs += 1.0;
        }

        EXPECT_EQ (rig.block(), 1);
        EXPECT_EQ (rig.block(), 1);
        EXPECT_EQ (rig.block(), 0) << "the watch did not end";

        again = true;
        host.join();
    }
}

// After a program change, a value reaching the plug-in on the thread the host asked from is
// told back to the host: once per parameter, only a value other than the one the load told it,
// never one set in a gesture or by the plug-in itself, never from another thread, and only for
// half a second and until two blocks have run. The host's thread is one that has made no process
// calls.
TEST (HostValueReports, AValueTheHostHandsOverIsToldBackOnceAndOnlyWhileItMayHaveBeenQueued)
{
    onFreshThread ([]
    {
        struct Case
        {
            const char* what;
            int toldBack;
            std::function<void (ReportsRig&)> then;
        };

        auto change = [] (ReportsRig& rig, float value) { rig.reports.parameterChanged (rig.attack, 0, value, false, false); };

        const Case cases[] = {
            { "a value handed over, then another", 1, [&] (ReportsRig& r) { change (r, 0.2f); change (r, 0.3f); } },
            { "the loaded value handed back first", 1, [&] (ReportsRig& r) { change (r, 0.5f); change (r, 0.2f); } },
            { "in a gesture, then another value", 1,
              [&] (ReportsRig& r)
              {
                  r.reports.gestureChanged (0, true);
                  change (r, 0.2f);
                  r.reports.gestureChanged (0, false);
                  change (r, 0.3f);
              } },
            { "the plug-in's own change", 0, [] (ReportsRig& r) { r.reports.parameterChanged (r.attack, 0, 0.2f, false, true); } },
            { "a load's own change", 0, [] (ReportsRig& r) { r.reports.parameterChanged (r.attack, 0, 0.2f, true, false); } },
            { "on another thread", 0, [&] (ReportsRig& r) { std::thread ([&] { change (r, 0.2f); }).join(); } },
            { "half a second after the load", 0, [&] (ReportsRig& r) { r.nowMs += 500.0; change (r, 0.2f); } },
            { "just before that", 1, [&] (ReportsRig& r) { r.nowMs += 499.0; change (r, 0.2f); } },
            { "after two blocks", 0, [&] (ReportsRig& r) { r.block(); r.block(); change (r, 0.2f); } },
            { "after two calls without samples", 1, [&] (ReportsRig& r) { r.block (0); r.block (0); change (r, 0.2f); } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            ReportsRig rig;
            FakeComponentHandler handler;
            rig.reports.setComponentHandler (&handler);

            // A program change on this thread, as on the plug-in's message thread: the client has told
            // the host every value itself.
            EXPECT_TRUE (rig.reports.presetLoaded (rig.parameters, false, true, ReportsRig::all));
            c.then (rig);
            EXPECT_EQ (handler.edits.load(), c.toldBack);
            rig.reports.setComponentHandler (nullptr);
        }

        // A parameter the load did not set: the host heard nothing of it from the load.
        ReportsRig rig;
        FakeComponentHandler handler;
        rig.reports.setComponentHandler (&handler);
        EXPECT_TRUE (rig.reports.presetLoaded (rig.parameters, false, true, [] (int) { return false; }));
        change (rig, 0.2f);
        EXPECT_EQ (handler.edits.load(), 0);
        rig.reports.setComponentHandler (nullptr);
    });
}

// With the editor open a program change the host asks for loads on the plug-in's message
// thread, which is then also the host's. Changes the plug-in makes there itself (a knob's
// gesture, a module added and switched on, the echo link's copy) reach the host through JUCE's
// client; telling them back as well would give the host each twice. A value the host hands over
// there is told back, once. The message thread is one that has made no process calls, as a
// host's UI thread.
TEST (HostValueReports, AfterAProgramChangeOnTheMessageThreadOnlyAValueTheHostHandsOverIsToldBack)
{
    onFreshMessageThread ([]
    {
        TempFolder temp;
        const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp / "user");
        OrvaneAudioProcessor p;
        FakeComponentHandler handler;
        p.setIComponentHandler (&handler);
        const int choir = programNamed (p, "Factory / Pads/Choir");
        ASSERT_GT (choir, 0);
        p.setCurrentProgram (choir);
        ASSERT_EQ (handler.edits.load(), 0) << "on the message thread the client tells the host the program's values";

        auto parameter = [&p] (const char* id) { return p.getValueTreeState().getParameter (id); };
        auto inAGesture = [] (juce::RangedAudioParameter* changed, float value)
        {
            changed->beginChangeGesture();
            changed->setValueNotifyingHost (value);
            changed->endChangeGesture();
        };

        inAGesture (parameter ("VocRel"), parameter ("VocRel")->getValue() < 0.5f ? 0.8f : 0.2f);

        const auto chain = p.getFxChainNames();
        const auto* added = ! chain.contains ("Exciter") ? "Exciter" : "Bass";
        p.addModule (added);
        ASSERT_TRUE (p.getFxChainNames().contains (added));

        inAGesture (parameter ("EchoLinked"), 1.0f);
        inAGesture (parameter ("EchoFreeL"), parameter ("EchoFreeL")->getValue() < 0.5f ? 0.7f : 0.3f);
        EXPECT_TRUE (waiting::pumpUntil ([&] { return parameter ("EchoFreeR")->getValue() == parameter ("EchoFreeL")->getValue(); }))
            << "the link's timer never copied the time";
        EXPECT_EQ (handler.edits.load(), 0) << "the plug-in's own changes were told back";

        // A value the host hands over (through its controller, outside any gesture), then another,
        // right after the next program change: a value is told back only for a moment after a load
        // (half a second), and the link's timer may have taken longer than that on a slow machine.
        const int talkbox = programNamed (p, "Factory / Leads/Talkbox");
        ASSERT_GT (talkbox, 0);
        p.setCurrentProgram (talkbox);
        ASSERT_EQ (handler.edits.load(), 0);
        auto* gain = parameter ("OutputGain");
        gain->setValueNotifyingHost (gain->getValue() < 0.5f ? 0.8f : 0.2f);
        gain->setValueNotifyingHost (gain->getValue() < 0.5f ? 0.8f : 0.2f);
        EXPECT_EQ (handler.editsOf ("OutputGain"), 1);
        EXPECT_EQ (handler.edits.load(), 1);
        p.setIComponentHandler (nullptr);
    });
}

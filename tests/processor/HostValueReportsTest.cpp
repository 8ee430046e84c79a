#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/ProcessorHarness.h"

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

    // The link copies at the start of a block what the one before reported.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    auto real = [&p] (const char* id)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    };

    EXPECT_NEAR (real ("EchoFreeL"), 0.3f, 1.0e-4f);
    EXPECT_NEAR (real ("EchoFreeR"), 1.2f, 1.0e-4f);
    EXPECT_FALSE (p.isPresetModified());
}

// The watch after a load ends only once two blocks in a row have run from start to end with no
// load or restore under way: JUCE's client may ignore reports until just after a restore ends.
// Each block reports the changed value again; a restore that overlaps a block in any way, or
// begins and ends within it, keeps that block from counting.
TEST (HostValueReports, OnlyBlocksThatRanClearOfEveryRestoreEndTheWatch)
{
    enum class Restore { none, atTheStart, atTheEnd, within };

    struct Reported : juce::AudioProcessorParameter::Listener
    {
        int count = 0;
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
    };

    const std::pair<const char*, Restore> overlaps[] = {
        { "under way when the block starts", Restore::atTheStart },
        { "under way when the block ends", Restore::atTheEnd },
        { "begun and ended within the block", Restore::within },
    };

    for (const auto& [what, overlap] : overlaps)
    {
        SCOPED_TRACE (what);
        juce::AudioParameterFloat attack ("attack", "Attack", 0.0f, 1.0f, 0.5f);
        Reported reported;
        attack.addListener (&reported);
        const juce::Array<juce::AudioProcessorParameter*> parameters { &attack };

        // A load with no host handler to tell: it only starts the watch.
        HostValueReports reports;
        EXPECT_FALSE (reports.presetLoaded (parameters, true, false));
        reports.parameterChanged (attack, 0, 0.7f, false);

        auto block = [&] (Restore restore)
        {
            std::optional<HostValueReports::LoadScope> underWay;

            if (restore == Restore::atTheStart)
                underWay.emplace (reports);

            reports.blockStarting();

            if (restore == Restore::atTheStart)
                underWay.reset();
            else if (restore == Restore::atTheEnd)
                underWay.emplace (reports); // held until the block has ended
            else if (restore == Restore::within)
            {
                const HostValueReports::LoadScope restoring (reports);
            }

            const int before = reported.count;
            reports.blockDone (parameters);
            return reported.count - before;
        };

        EXPECT_EQ (block (Restore::none), 1);
        EXPECT_EQ (block (overlap), 1) << "the block during the restore";
        EXPECT_EQ (block (Restore::none), 1) << "the first clear block after it";
        EXPECT_EQ (block (Restore::none), 1) << "the second clear block after it";
        EXPECT_EQ (block (Restore::none), 0) << "the watch did not end";
        attack.removeListener (&reported);
    }
}

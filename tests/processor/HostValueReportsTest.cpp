#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/ProcessorHarness.h"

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

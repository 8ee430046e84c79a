#include "support/HostedPlugin.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

// A program change through the built bundle with no editor open: the plug-in reports the values
// the load set to the host, and JUCE's host hands them back to the plug-in (at the next process
// call, as output parameter changes its controller applies). Neither the echo nor its timing
// may change what the load or the host set.

namespace
{

float storedValue (const juce::ValueTree& state, const juce::String& id)
{
    return (float) state.getChildWithProperty ("id", id)["value"];
}

// Blocks of 256 samples; none means one call without samples.
void processBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blocks > 0 ? 256 : 0);
    juce::MidiBuffer midi;

    for (int b = 0; b < juce::jmax (1, blocks); ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}
} // namespace

TEST (HostLevel, EveryProgramStaysUnmodifiedAfterTheHostsEcho)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    ASSERT_GT (plugin.getNumPrograms(), 10);

    juce::StringArray dirty;

    // Twice round, so that every program also follows one with other values.
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i < plugin.getNumPrograms(); ++i)
        {
            plugin.setCurrentProgram (i);
            processBlocks (plugin, 2);
            const auto state = hostedPluginState (plugin);
            EXPECT_EQ (plugin.getProgramName (i), state["presetBank"].toString() + " / " + state["presetName"].toString());

            if ((bool) state["presetDirty"])
                dirty.addIfNotAlreadyThere (plugin.getProgramName (i));
        }

    EXPECT_TRUE (dirty.isEmpty()) << dirty.joinIntoString (", ");
    plugin.releaseResources();
}

// With no editor open the plug-in's copy of JUCE runs its own message thread, so the load's
// reports wait for the next process call; JUCE's host then applies them to the plug-in's
// controller, which passes them on to the processor. A host that sets values right after a
// program change therefore hands the load's values over first, with a process call without
// samples (as tools/orvane_host does); with the editor open the reports go out at once (see
// the click-through test).
TEST (HostLevel, AValueSetAfterAProgramChangeAndAFlushStays)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);

    const int choir = programNamed (plugin, "Factory / Pads/Choir");
    ASSERT_GT (choir, 0);
    auto* release = parameterNamed (plugin, "Vocoder Release");
    auto* gain = parameterNamed (plugin, "Output Gain");
    ASSERT_NE (release, nullptr);
    ASSERT_NE (gain, nullptr);

    plugin.setCurrentProgram (choir);
    const float loadedRelease = storedValue (hostedPluginState (plugin), "VocRel");
    processBlocks (plugin, 0);
    EXPECT_FALSE ((bool) hostedPluginState (plugin)["presetDirty"]);

    release->setValueNotifyingHost (release->getValueForText ("80"));
    gain->setValueNotifyingHost (gain->getValueForText ("0.7"));
    processBlocks (plugin, 3);

    const auto state = hostedPluginState (plugin);
    EXPECT_NE (storedValue (state, "VocRel"), loadedRelease);
    EXPECT_NEAR (storedValue (state, "VocRel"), 80.0f, 0.5f);
    EXPECT_NEAR (storedValue (state, "OutputGain"), 0.7f, 1e-3f);
    EXPECT_TRUE ((bool) state["presetDirty"]);
    plugin.releaseResources();
}

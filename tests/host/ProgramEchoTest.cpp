#include "support/FreshThread.h"
#include "support/HostView.h"

#include <gtest/gtest.h>

// A program change through the built bundle with no editor open: the plug-in reports the values
// the load set to the host, and JUCE's host hands them back to the plug-in (at the next process
// call, as output parameter changes its controller applies). Neither the echo nor its timing
// may change what the load or the host set.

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

// With no editor open the plug-in's copy of JUCE runs its own message thread, so JUCE's client
// also keeps the load's values for the next process call, which hands them to the plug-in's
// controller through the host. A host may hand them over first with a process call without
// samples, as tools/orvane_host does, before it sets values of its own (ValueSetBeforeTheNextBlock
// below sets them without).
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

namespace
{
// What the host does just before it sets values of its own, and the kind of block that follows.
enum class HostStep { programChange, stateRestore };
enum class NextBlocks { processed, bypassed };

struct BeforeTheNextBlock
{
    HostStep step;
    NextBlocks blocks;
};

class ValueSetBeforeTheNextBlock : public testing::TestWithParam<BeforeTheNextBlock> {};

std::string beforeTheNextBlockName (const testing::TestParamInfo<BeforeTheNextBlock>& info)
{
    return std::string (info.param.step == HostStep::programChange ? "AfterAProgramChange" : "AfterAStateRestore")
         + (info.param.blocks == NextBlocks::processed ? "ThenBlocks" : "ThenBypassedBlocks");
}

// Blocks of 256 silent samples with the host's bypass on: the plug-in's wrapper calls its
// bypassed processing in place of its processing.
void processBypassedBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlockBypassed (buffer, midi);
    }
}
} // namespace

// Values the host sets after a program change made on its thread (no editor open), or after a
// state restore that follows one, before the next block: that block, processed or bypassed,
// hands the host the values JUCE's client kept from the program change, and they must be the
// values now set: those four, and every other as the program change or the restore left it.
// The host's thread has made no process calls: a fresh one, made the message thread.
TEST_P (ValueSetBeforeTheNextBlock, StaysThroughTheBlock)
{
    onFreshMessageThread ([this]
    {
        HostedPlugin hosted (48000.0, 256);
        ASSERT_NE (hosted.instance, nullptr) << hosted.error;
        auto& plugin = *hosted.instance;
        plugin.prepareToPlay (48000.0, 256);
        OrvaneAudioProcessor reference;
        const int choir = programNamed (plugin, "Factory / Pads/Choir");
        ASSERT_GT (choir, 0);
        plugin.setCurrentProgram (choir);

        // Whether the host shows the loaded values is the program change test's business; waiting
        // for it only lets the plug-in's reports of the load reach the host first. No block runs:
        // JUCE's client still holds the last program's values for the next one.
        if (GetParam().step == HostStep::stateRestore)
        {
            juce::MemoryBlock saved;
            plugin.getStateInformation (saved);
            plugin.setCurrentProgram (0);
            waitForHostView (plugin, reference);
            plugin.setStateInformation (saved.getData(), (int) saved.getSize());
        }
        else
        {
            waitForHostView (plugin, reference);
        }

        // A float, a gain, a switch and a choice, each far from its value now.
        const auto before = pluginValues (plugin, reference);
        std::vector<float> wanted = before;

        for (auto* name : { "Vocoder Release", "Output Gain", "Vocoder Freeze", "Filter Pass" })
        {
            const int index = parameterIndexNamed (plugin, name);
            ASSERT_GE (index, 0) << name;
            ASSERT_LT (index, kNumParameters) << name;
            // A legal value of the parameter, so that the host shows what the plug-in holds.
            auto* own = reference.getParameterCache().getParameter (index);
            const float value = own->convertTo0to1 (own->convertFrom0to1 (before[(size_t) index] < 0.5f ? 0.9f : 0.1f));
            plugin.getParameters()[index]->setValueNotifyingHost (value);
            wanted[(size_t) index] = value;
        }

        if (GetParam().blocks == NextBlocks::processed)
            processBlocks (plugin, 3);
        else
            processBypassedBlocks (plugin, 3);

        EXPECT_EQ (differingValues (plugin, pluginValues (plugin, reference), wanted, " instead of "), "")
            << "values changed by the blocks";
        EXPECT_EQ (waitForHostView (plugin, reference), "");
        EXPECT_TRUE ((bool) hostedPluginState (plugin)["presetDirty"]);
        plugin.releaseResources();
    });
}

INSTANTIATE_TEST_SUITE_P (HostLevel, ValueSetBeforeTheNextBlock,
                          testing::Values (BeforeTheNextBlock { HostStep::programChange, NextBlocks::processed },
                                           BeforeTheNextBlock { HostStep::stateRestore, NextBlocks::processed },
                                           BeforeTheNextBlock { HostStep::programChange, NextBlocks::bypassed },
                                           BeforeTheNextBlock { HostStep::stateRestore, NextBlocks::bypassed }),
                          beforeTheNextBlockName);

// A state restored right after a program change, with no block between them: the next block
// must not bring the program back.
TEST (HostLevel, AStateRestoredRightAfterAProgramChangeStaysThroughTheNextBlock)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    OrvaneAudioProcessor reference;
    const int choir = programNamed (plugin, "Factory / Pads/Choir");
    const int talkbox = programNamed (plugin, "Factory / Leads/Talkbox");
    ASSERT_GT (choir, 0);
    ASSERT_GT (talkbox, 0);

    plugin.setCurrentProgram (choir);
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto choirValues = pluginValues (plugin, reference);

    plugin.setCurrentProgram (talkbox);
    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    processBlocks (plugin, 2);
    EXPECT_EQ (waitForHostView (plugin, reference), "");

    const auto state = hostedPluginState (plugin);
    EXPECT_EQ (state["presetName"].toString(), "Pads/Choir");
    EXPECT_FALSE ((bool) state["presetDirty"]);
    EXPECT_EQ (plugin.getCurrentProgram(), choir);
    EXPECT_EQ (differingValues (plugin, pluginValues (plugin, reference), choirValues, " instead of "), "");

    plugin.releaseResources();
}

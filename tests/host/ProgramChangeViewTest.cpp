#include "support/FreshThread.h"
#include "support/HostView.h"

#include <gtest/gtest.h>

// A program change made on the host's thread with no editor open, through the built bundle.
// With no editor the plug-in's copy of JUCE runs a message thread of its own, so the host's
// thread is not the plug-in's message thread. With the host's message loop run until its view
// settles, the host must show the loaded preset's values, and the plug-in's edit controller must
// hold them (or a host that sets a parameter back to its earlier value would be ignored). The
// host's thread has made no process calls: a fresh one, made the message thread.

namespace
{
struct ProgramCase
{
    const char* program;
    const char* parameter;
};

class HostViewAfterProgramChange : public testing::TestWithParam<ProgramCase> {};

std::string caseName (const testing::TestParamInfo<ProgramCase>& info)
{
    auto name = juce::String (info.param.program).fromLastOccurrenceOf ("/", false, false) + info.param.parameter;
    return name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789").toStdString();
}
} // namespace

TEST_P (HostViewAfterProgramChange, HostAndControllerHoldTheLoadedValues)
{
    onFreshMessageThread ([this]
    {
        HostedPlugin hosted (48000.0, 256);
        ASSERT_NE (hosted.instance, nullptr) << hosted.error;
        auto& plugin = *hosted.instance;
        plugin.prepareToPlay (48000.0, 256);
        OrvaneAudioProcessor reference;

        const int program = programNamed (plugin, GetParam().program);
        const int index = parameterIndexNamed (plugin, GetParam().parameter);
        ASSERT_GT (program, 0);
        ASSERT_GE (index, 0);
        ASSERT_LT (index, kNumParameters);
        auto& parameter = *plugin.getParameters()[index];

        // The preset's value, then another program and a value unlike the preset's.
        plugin.setCurrentProgram (program);
        const float loaded = pluginValues (plugin, reference)[(size_t) index];
        plugin.setCurrentProgram (0);
        const float other = loaded < 0.5f ? 1.0f : 0.0f;
        parameter.setValueNotifyingHost (other);
        ASSERT_NEAR (pluginValues (plugin, reference)[(size_t) index], other, 1.0e-4f);

        plugin.setCurrentProgram (program);
        EXPECT_EQ (waitForHostView (plugin, reference), "");
        EXPECT_NEAR (parameter.getValue(), loaded, 1.0e-4f);

        const auto state = hostedPluginState (plugin);
        EXPECT_EQ (state["presetBank"].toString() + " / " + state["presetName"].toString(), GetParam().program);
        EXPECT_FALSE ((bool) state["presetDirty"]);

        parameter.setValueNotifyingHost (other);
        EXPECT_NEAR (pluginValues (plugin, reference)[(size_t) index], other, 1.0e-4f)
            << "the controller kept the value from before the program change";
        plugin.releaseResources();
    });
}

INSTANTIATE_TEST_SUITE_P (HostLevel, HostViewAfterProgramChange,
                          testing::Values (ProgramCase { "Factory / Pads/Choir", "Vocoder Attack" },
                                           ProgramCase { "Factory / Leads/Robot Talk", "Echo Linked" },
                                           ProgramCase { "Factory / Sequenced/Gated Pulse", "Vocoder Source" },
                                           ProgramCase { "Factory / Leads/Talkbox", "Filter Pass" },
                                           ProgramCase { "Factory / Sequenced/Step Vowels", "Waveshaper Curve" }),
                          caseName);

// A validator's sequence: every automatable parameter (the program among them) automated over
// a few blocks, a program change from the host's thread, then the state saved, every value
// scrambled and the state restored: each value the host shows comes back as it was saved.
TEST (HostLevel, EveryValueTheHostShowsComesBackAfterAProgramChangeAndARestore)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    OrvaneAudioProcessor reference;
    juce::Random random (0x5ec7835);

    juce::Array<juce::AudioProcessorParameter*> automatable;

    for (auto* p : plugin.getParameters())
        if (p->isAutomatable() && p != plugin.getBypassParameter())
            automatable.add (p);

    ASSERT_TRUE (automatable.contains (parameterNamed (plugin, "Program")));

    for (int block = 0; block < 4; ++block)
    {
        for (auto* p : automatable)
            p->setValue (random.nextFloat());

        processBlocks (plugin, 1);
    }

    plugin.setCurrentProgram (programNamed (plugin, "Factory / Pads/Choir"));
    EXPECT_EQ (waitForHostView (plugin, reference), "");

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    std::vector<float> shown;

    for (auto* p : plugin.getParameters())
        shown.push_back (p->getValue());

    for (auto* p : automatable)
        p->setValue (random.nextFloat());

    plugin.setStateInformation (saved.getData(), (int) saved.getSize());

    for (int i = 0; i < plugin.getParameters().size(); ++i)
        EXPECT_NEAR (plugin.getParameters()[i]->getValue(), shown[(size_t) i], 1.0e-4f)
            << plugin.getParameters()[i]->getName (64) << " not restored";

    plugin.releaseResources();
}

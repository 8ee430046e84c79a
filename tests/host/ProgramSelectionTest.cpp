#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/HostedPlugin.h"
#include "support/ProcessorHarness.h"

namespace
{
// A parameter's real value as the state stores it.
bool hasParameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (128) == name)
            return true;

    return false;
}
} // namespace

TEST (HostLevel, SelectingAProgramLoadsItsPreset)
{
    // The program list is made with the instance, so the presets come first. The test's user
    // data folder is the plug-in's too.
    const auto presets = getUserDataDir ("Orvane").getChildFile ("Presets");
    writeBankFile (presets / "Host_Test.orv", "Host Test",
                   { presetObject ("Quiet", { { "OutputGain", "0.25" }, { "__FX_CHAIN__", "Reverb" } }),
                     presetObject ("Bright", { { "OutputGain", "1.25" }, { "FilterCut", "0.95" },
                                               { "__FX_CHAIN__", "Chorus,Limiter" } }) });

    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;

    // The factory presets and the two made here, each a program "<bank> / <preset>".
    const int quiet = programNamed (plugin, "Host Test / Quiet");
    const int bright = programNamed (plugin, "Host Test / Bright");
    ASSERT_GE (quiet, 0);
    ASSERT_GE (bright, 0);
    EXPECT_EQ (programNamed (plugin, "Factory / Init"), 0);
    EXPECT_GE (plugin.getNumPrograms(), 14);
    EXPECT_TRUE (hasParameterNamed (plugin, "Program")); // shown with more than one program

    // Selected through the host's program parameter, as a host selects programs.
    plugin.setCurrentProgram (bright);
    EXPECT_EQ (plugin.getCurrentProgram(), bright);

    auto state = hostedPluginState (plugin);
    EXPECT_EQ (state["presetBank"].toString(), "Host Test");
    EXPECT_EQ (state["presetName"].toString(), "Bright");
    EXPECT_FALSE ((bool) state["presetDirty"]);
    EXPECT_EQ (state["fxChain"].toString(), "Chorus,Limiter");
    EXPECT_NEAR (storedValue (state, "OutputGain"), 1.25f, 1e-5f);
    EXPECT_NEAR (storedValue (state, "FilterCut"), 0.95f, 1e-5f);

    plugin.setCurrentProgram (quiet);
    EXPECT_EQ (plugin.getCurrentProgram(), quiet);
    state = hostedPluginState (plugin);
    EXPECT_EQ (state["presetName"].toString(), "Quiet");
    EXPECT_EQ (state["fxChain"].toString(), "Reverb");
    EXPECT_NEAR (storedValue (state, "OutputGain"), 0.25f, 1e-5f);
    EXPECT_NEAR (storedValue (state, "FilterCut"), 0.8f, 1e-5f); // not in the preset: its default

    // A factory program, and the instance still plays.
    plugin.setCurrentProgram (0);
    EXPECT_EQ (hostedPluginState (plugin)["presetName"].toString(), "Init");

    plugin.prepareToPlay (48000.0, 512);

    onAudioThread ([&plugin]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        for (int b = 0; b < 20; ++b)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
            midi.clear();
            ASSERT_TRUE (allFinite (buffer));
        }
    });

    plugin.releaseResources();
}

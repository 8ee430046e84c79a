#include "data/ResourceRoots.h"
#include "support/HostedPlugin.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

// A whole instance through the VST3 interface: a preset with its own analyzer, voice,
// sequence and chain, one knob turned afterwards (so it shows as modified), every parameter
// moved; a fresh instance given that state comes back the same in every respect.
TEST (HostLevel, StateRoundTripCarriesTheWholeInstance)
{
    HostedPlugin source;
    ASSERT_NE (source.instance, nullptr) << source.error;
    auto& plugin = *source.instance;

    const int program = programNamed (plugin, "Factory / Sequenced/Gated Pulse");
    ASSERT_GE (program, 0);
    plugin.setCurrentProgram (program);

    juce::Random random (17);
    OrvaneAudioProcessor reference; // snaps random values to legal ones as the plug-in stores them

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* mine = reference.getParameterCache().getParameter (i);
        plugin.getParameters()[i]->setValueNotifyingHost (mine->convertTo0to1 (mine->convertFrom0to1 (random.nextFloat())));
    }

    // Read back from the very blob the new instance gets (the plug-in's echo link may still be
    // making its copies on the plug-in's own message thread until then).
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    const auto saved = stateInsideHostBlob (blob);
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved["analyzer"].toString(), "Classic/Compact 18");
    EXPECT_EQ (saved["voice"].toString(), "Classic/Compact 18/Punch");
    EXPECT_EQ (saved["sequence"].toString(), "Rhythm/Sixteenth Gate");
    EXPECT_EQ (saved["presetName"].toString(), "Sequenced/Gated Pulse");
    EXPECT_TRUE ((bool) saved["presetDirty"]);

    HostedPlugin restored;
    ASSERT_NE (restored.instance, nullptr) << restored.error;
    restored.instance->setStateInformation (blob.getData(), (int) blob.getSize());
    const auto back = hostedPluginState (*restored.instance);
    ASSERT_TRUE (back.isValid());

    for (auto* key : { "analyzer", "voice", "sequence", "fxChain", "presetBank", "presetName" })
        EXPECT_EQ (back[key].toString(), saved[key].toString()) << key;

    EXPECT_EQ ((bool) back["presetDirty"], (bool) saved["presetDirty"]);

    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto id = juce::String (parameterTable()[(size_t) i].id);
        ASSERT_TRUE (saved.getChildWithProperty ("id", id).isValid()) << id;
        const float was = (float) saved.getChildWithProperty ("id", id)["value"];
        const float is = (float) back.getChildWithProperty ("id", id)["value"];
        EXPECT_NEAR (is, was, 1.0e-5f * std::max (1.0f, std::abs (was))) << id;
    }
}

// Names the libraries no longer hold are skipped: the analyzer stays; a voice that does not
// fit the analyzer is refused.
TEST (PluginState, MissingNamesKeepWhatIsCurrent)
{
    const juce::TemporaryFile user;
    const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), user.getFile());
    OrvaneAudioProcessor p;
    ASSERT_EQ (p.getCurrentAnalyzerName(), "Modern/Bark 24");
    const auto voice = p.getCurrentVoiceName();

    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    auto tree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));
    tree.setProperty ("analyzer", "Gone/Missing 12", nullptr);
    tree.setProperty ("voice", "Classic/Studio 16/Precise", nullptr); // built for another analyzer
    tree.setProperty ("sequence", "No/Such Sequence", nullptr);
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);

    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Modern/Bark 24");
    EXPECT_EQ (p.getCurrentVoiceName(), voice);
    EXPECT_EQ (p.getCurrentSequenceName(), "");
}

// What a host does to undo: read every parameter (the program parameter too), change one,
// restore the state it saved before, and expect the value it read. A fresh instance has no
// current preset, so the program it shows is not implied by the rest of the state.
TEST (HostLevel, RestoringAStateBringsBackEveryParameterAndTheProgram)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    const auto& parameters = plugin.getParameters();
    ASSERT_GT (parameters.size(), kNumParameters); // the host adds the program and bypass

    // JUCE's host reads the plug-in's values into its own copies when a state is set.
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::Random random (23);
    bool programSeen = false;

    for (auto* parameter : parameters)
    {
        // JUCE's wrapper also lists a parameter per MIDI controller and channel, standing for
        // incoming MIDI: no state of the plug-in.
        const auto name = parameter->getName (64);

        if (name.startsWith ("MIDI CC "))
            continue;

        programSeen = programSeen || name == "Program";
        const float before = parameter->getValue();

        // A value far from the one read, so that a restore that misses it shows.
        const float changed = before < 0.5f ? 0.6f + 0.4f * random.nextFloat() : 0.4f * random.nextFloat();
        parameter->setValueNotifyingHost (changed);
        plugin.setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_NEAR (parameter->getValue(), before, 0.1f) << name;
    }

    EXPECT_TRUE (programSeen);
}

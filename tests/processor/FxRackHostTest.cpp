#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "fx/EchoLink.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (FxRackHost, AddModuleSwitchesItOnAndMarksThePresetModified)
{
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    setRealValue (p, "BassEnable", 0.0f);
    p.markCurrentPreset (-1, -1);
    p.setPresetModified (false);

    p.addModule ("Bass");
    EXPECT_EQ (p.getFxChainString(), "Chorus,Echo,Reverb,Compressor,Limiter,Bass");
    EXPECT_EQ (p.getRackParameter (130)->getValue(), 1.0f);
    EXPECT_TRUE (p.isPresetModified());
    EXPECT_TRUE (p.getRack().getModule (5)->isEnabled()); // the push reached the new module

    p.addModule ("Nope");
    EXPECT_EQ (p.getRack().size(), 6);

    p.moveModule (5, 0);
    EXPECT_EQ (p.getFxChainNames()[0], "Bass");
    p.removeModule (42); // a stale index is ignored
    p.removeModule (0);
    EXPECT_EQ (p.getFxChainString(), "Chorus,Echo,Reverb,Compressor,Limiter");
}

TEST (FxRackHost, EchoLinkKeepsBothSidesEqual)
{
    OrvaneAudioProcessor p;
    auto& link = p.getEchoLink();
    auto value = [&] (const char* id) { return p.getValueTreeState().getParameter (id)->convertFrom0to1 (p.getValueTreeState().getParameter (id)->getValue()); };

    // On by default: a change of either side reaches the other.
    setRealValue (p, "EchoFreeL", 1.2f);
    link.applyPending();
    EXPECT_NEAR (value ("EchoFreeR"), 1.2f, 1e-5f);

    setRealValue (p, "EchoSyncR", 2.0f);
    link.applyPending();
    EXPECT_EQ (value ("EchoSyncL"), 2.0f);

    // Both sides changed before the copy: the later change wins, they never drift apart.
    setRealValue (p, "EchoFreeR", 3.0f);
    setRealValue (p, "EchoFreeL", 0.25f);
    link.applyPending();
    EXPECT_NEAR (value ("EchoFreeR"), 0.25f, 1e-5f);
    EXPECT_NEAR (value ("EchoFreeL"), 0.25f, 1e-5f);

    // Off: sides move alone; turning it on copies left over right.
    setRealValue (p, "EchoLinked", 0.0f);
    setRealValue (p, "EchoFreeL", 4.0f);
    setRealValue (p, "EchoSyncL", 7.0f);
    link.applyPending();
    EXPECT_NEAR (value ("EchoFreeR"), 0.25f, 1e-5f);

    setRealValue (p, "EchoLinked", 1.0f);
    link.applyPending();
    EXPECT_NEAR (value ("EchoFreeR"), 4.0f, 1e-5f);
    EXPECT_EQ (value ("EchoSyncR"), 7.0f);

    // Blocks leave the copy to the message thread's timer: setting a parameter on the audio
    // thread would take its listener lock.
    const float left = value ("EchoFreeL");
    setRealValue (p, "EchoFreeR", 2.5f);
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (value ("EchoFreeL"), left);
    EXPECT_TRUE (waiting::pumpUntil ([&] { return std::abs (value ("EchoFreeL") - 2.5f) < 1e-5f; }));
}

TEST (FxRackHost, RestoringAStateKeepsUnlinkedTimesExactly)
{
    OrvaneAudioProcessor source;
    setRealValue (source, "EchoLinked", 0.0f);
    setRealValue (source, "EchoFreeL", 0.7f);
    setRealValue (source, "EchoFreeR", 3.1f);
    setRealValue (source, "EchoSyncL", 2.0f);
    setRealValue (source, "EchoSyncR", 8.0f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    OrvaneAudioProcessor restored; // linked, as every new instance is
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    restored.getEchoLink().applyPending();

    for (auto* id : { "EchoLinked", "EchoFreeL", "EchoFreeR", "EchoSyncL", "EchoSyncR" })
        EXPECT_EQ (restored.getValueTreeState().getParameter (id)->getValue(),
                   source.getValueTreeState().getParameter (id)->getValue()) << id;
}

// A change made before a restore and not yet copied belongs to the replaced state: it must
// not be copied over the restored times afterwards, even where the state has the link on
// with different sides (saved between a change and its copy).
TEST (FxRackHost, ChangesPendingBeforeARestoreAreDropped)
{
    // A state with the link on and the sides apart (a save makes its copies first, so this one
    // is made by hand, as another writer might).
    OrvaneAudioProcessor source;
    setRealValue (source, "EchoLinked", 0.0f);
    setRealValue (source, "EchoFreeL", 0.7f);
    setRealValue (source, "EchoFreeR", 3.1f);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    auto tree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));
    tree.getChildWithProperty ("id", "EchoLinked").setProperty ("value", 1.0, nullptr);
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);

    auto freeTimes = [] (OrvaneAudioProcessor& p)
    {
        return std::pair { p.getValueTreeState().getParameter ("EchoFreeL")->getValue(),
                           p.getValueTreeState().getParameter ("EchoFreeR")->getValue() };
    };

    OrvaneAudioProcessor restored;
    setRealValue (restored, "EchoFreeL", 2.0f); // pending
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    restored.getEchoLink().applyPending();
    EXPECT_EQ (freeTimes (restored), freeTimes (source));
}

// A preset load replaces the values the same way.
TEST (FxRackHost, ChangesPendingBeforeAPresetLoadAreDropped)
{
    TempFolder temp;
    writeBankFile (temp / "user" / "Presets" / "Echo.orv", "Echo",
                   { presetObject ("Split", { { "EchoLinked", "1" }, { "EchoFreeL", "0.7" }, { "EchoFreeR", "3.1" } }) });
    const ScopedResourceRoots roots { temp / "factory", temp / "user" };
    OrvaneAudioProcessor loaded;
    setRealValue (loaded, "EchoFreeR", 4.5f); // pending
    const auto [bank, index] = loaded.getPresetStore().locatePreset ("Echo", "Split");
    ASSERT_GE (index, 0);
    ASSERT_TRUE (loaded.loadPreset (bank, index));
    loaded.getEchoLink().applyPending();

    for (auto [id, expected] : { std::pair { "EchoFreeL", 0.7f }, std::pair { "EchoFreeR", 3.1f } })
    {
        auto* parameter = loaded.getValueTreeState().getParameter (id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), expected, 1e-5f) << id;
    }
}

TEST (FxRackHost, EchoLinkUnderConcurrentChangesNeitherBlocksNorDrifts)
{
    OrvaneAudioProcessor p;
    auto* left = p.getValueTreeState().getParameter ("EchoFreeL");
    auto* right = p.getValueTreeState().getParameter ("EchoFreeR");

    // One thread stands for host automation on the audio thread, the other for the editor.
    auto hammer = [&p] (juce::RangedAudioParameter* param, int seed)
    {
        juce::Random random (seed);
        for (int i = 0; i < 2000; ++i)
        {
            param->setValueNotifyingHost (random.nextFloat());
            p.getEchoLink().applyPending();
        }
    };

    std::thread a (hammer, left, 1), b (hammer, right, 2);
    a.join();
    b.join();

    // Whatever was pending is settled by the next copy.
    p.getEchoLink().applyPending();
    EXPECT_EQ (left->getValue(), right->getValue());
}

// A save or a preset capture right after a change of one linked side holds both sides equal,
// whether or not a block or the link's timer has run since; a copy another thread is making at
// that moment is waited for.
TEST (FxRackHost, ASaveOrCaptureRightAfterALinkedChangeHoldsBothSides)
{
    OrvaneAudioProcessor p;
    auto stored = [&p] (const char* id)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        return (float) juce::ValueTree::fromXml (*xml).getChildWithProperty ("id", id)["value"];
    };

    setRealValue (p, "EchoFreeL", 1.2f);
    EXPECT_EQ (p.capturePresetValues()["EchoFreeR"], "1.2");

    setRealValue (p, "EchoSyncR", 2.0f);
    EXPECT_EQ (stored ("EchoSyncL"), 2.0f);
}

TEST (FxRackHost, ConcurrentBlocksNeverLetASaveHoldTheLinkedSidesApart)
{
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 32);
    std::atomic<bool> done { false };

    // The audio thread makes the link's copies at the start of every block.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;

        while (! done.load())
        {
            buffer.clear();
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
        }
    });

    juce::Random random (5);
    int apart = 0;

    for (int i = 0; i < 300; ++i)
    {
        setRealValue (p, "EchoFreeL", 0.1f + 4.8f * random.nextFloat());
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        const auto tree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));
        apart += tree.getChildWithProperty ("id", "EchoFreeL")["value"] != tree.getChildWithProperty ("id", "EchoFreeR")["value"];
    }

    done = true;
    audio.join();
    EXPECT_EQ (apart, 0);
}

/*
 * Tests saving and restoring the plug-in state. `getStateInformation` writes a PARAMS tree as XML
 * inside JUCE's binary wrapper, with every parameter plus properties for the format, effect chain,
 * analyzer, voice, sequence and current preset. The helpers read that tree back, re-wrap an edited
 * tree, and snapshot or randomise all parameters through the cache. `setStateInformation` must
 * restore values and chain, read the chain leniently, and change nothing when a blob is empty,
 * truncated, mis-sized or not XML. The last test repeats the round trip through a hosted VST3
 * instance.
 */
#include "support/HostedPlugin.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree stateTree (OrvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return juce::ValueTree::fromXml (*xml);
}

juce::MemoryBlock toBlob (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

std::vector<float> allValues (OrvaneAudioProcessor& p)
{
    std::vector<float> values;
    for (int i = 0; i < kNumParameters; ++i)
        values.push_back (p.getParameterCache().getParameter (i)->getValue());
    return values;
}

void randomise (OrvaneAudioProcessor& p, int seed)
{
    juce::Random random (seed);
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* param = p.getParameterCache().getParameter (i);
        // The round trip through real units snaps each random value onto one the parameter can
        // hold, so a restore can match it.
        param->setValueNotifyingHost (param->convertTo0to1 (param->convertFrom0to1 (random.nextFloat())));
    }
}
} // namespace

TEST (PluginState, FreshInstanceWritesNamesChainAndNoPreset)
{
    OrvaneAudioProcessor p;
    const auto tree = stateTree (p);

    EXPECT_EQ (tree.getType().toString(), "PARAMS");
    EXPECT_EQ ((int) tree["orvaneFormat"], 1);
    EXPECT_EQ (tree["fxChain"].toString(), "Chorus,Echo,Reverb,Compressor,Limiter");
    for (auto* key : { "analyzer", "voice", "sequence" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;
    for (auto* key : { "presetBank", "presetName", "presetDirty" })
        EXPECT_FALSE (tree.hasProperty (key)) << key;
}

TEST (PluginState, RoundTripRestoresEveryParameterAndTheChain)
{
    OrvaneAudioProcessor source;
    randomise (source, 7);
    // A chain other than the default, so restoring it proves something.
    restoreFxChain (source, "EQ,Vowel,Echo");
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    OrvaneAudioProcessor restored;
    restored.prepareToPlay (48000.0, 256);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto a = allValues (restored), b = allValues (source);
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_NEAR (a[(size_t) i], b[(size_t) i], 1e-6f) << "index " << i; // stored as real values in text
    EXPECT_EQ (restored.getFxChainString(), "EQ,Vowel,Echo");
    EXPECT_FALSE (restored.isPresetModified()); // no preset in the state
    EXPECT_FALSE (restored.isLoading());
}

TEST (PluginState, ChainPropertyTable)
{
    struct Case { const char* chain; bool present; const char* expected; };
    // Chains are split on commas without trimming. A piece with a leading space, an empty piece
    // and an unknown name are each dropped. A present but empty property gives an empty chain, and
    // only an absent one falls back to the default chain.
    const Case cases[] = {
        { "", true, "" },
        { "", false, "Chorus,Echo,Reverb,Compressor,Limiter" },
        { "EQ,Chorus", true, "EQ,Chorus" },
        { "Chorus, Echo", true, "Chorus" },
        { "Chorus,,Echo", true, "Chorus,Echo" },
        { "Bogus,Reverb", true, "Reverb" },
    };

    for (auto& c : cases)
    {
        // A fresh processor per case, so no chain carries over from the previous case.
        OrvaneAudioProcessor p;
        auto tree = stateTree (p);
        if (c.present)
            tree.setProperty ("fxChain", c.chain, nullptr);
        else
            tree.removeProperty ("fxChain", nullptr);

        const auto blob = toBlob (tree);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.getFxChainString(), c.expected) << c.chain << " present " << c.present;
    }
}

TEST (PluginState, SavedModifiedFlagComesBack)
{
    OrvaneAudioProcessor p;
    auto tree = stateTree (p);

    // A preset that is not in the store still keeps its names; the flag is the saved one.
    tree.setProperty ("presetBank", "Factory", nullptr);
    tree.setProperty ("presetName", "Pads/Glass", nullptr);
    tree.setProperty ("presetDirty", true, nullptr);
    auto blob = toBlob (tree);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_TRUE (p.isPresetModified());
    EXPECT_EQ (p.getCurrentBankName(), "Factory");
    EXPECT_EQ (p.getCurrentPresetName(), "Pads/Glass");

    // Saving again writes the restored names and flag back out.
    const auto saved = stateTree (p);
    EXPECT_EQ (saved["presetName"].toString(), "Pads/Glass");
    EXPECT_TRUE ((bool) saved["presetDirty"]);

    // Restoring a state without a preset leaves none, and not modified.
    tree.removeProperty ("presetBank", nullptr);
    tree.removeProperty ("presetName", nullptr);
    tree.removeProperty ("presetDirty", nullptr);
    blob = toBlob (tree);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_EQ (p.getCurrentPresetName(), "");
}

TEST (PluginState, GarbageAndTruncatedStatesChangeNothing)
{
    OrvaneAudioProcessor p;
    randomise (p, 3);
    restoreFxChain (p, "Bass");
    juce::MemoryBlock good;
    p.getStateInformation (good);
    // Taken after the good save; every bad blob below must leave these values and the Bass chain
    // untouched.
    const auto before = allValues (p);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                                           // empty
    bad.emplace_back ("not a state at all", 18);                  // text
    // A cut at 3 bytes leaves part of the header, at 8 the header with no text, and at half or one
    // byte short an unfinished text.
    for (size_t cut : { (size_t) 3, (size_t) 8, good.getSize() / 2, good.getSize() - 1 })
        bad.emplace_back (good.getData(), cut);                   // truncated
    {
        auto lying = good;                                        // length field past the end
        // Replaces the second 32-bit word, the text length that `copyXmlToBinary` writes after its
        // magic number, with the largest positive 32-bit value, far beyond the blob's size.
        static_cast<juce::uint32*> (lying.getData())[1] = 0x7fffffff;
        bad.push_back (lying);
    }
    {
        juce::MemoryBlock notXml;
        juce::MemoryOutputStream out (notXml, false);
        out.writeInt (0x21324356);                                // "VC2!"
        // The length matches the 12 bytes written, so only parsing the text can reject it.
        out.writeInt (12);
        out.write ("<<<>>>&&&;;;", 12);
        bad.push_back (notXml);
    }

    {
        // Found by fuzzing: JUCE's XML reader ran past the end of text that is not UTF-8.
        juce::MemoryBlock badUtf8;
        juce::MemoryOutputStream out (badUtf8, false);
        const char prefix[] = "<?xml version=\"1.0\" encoding=";
        out.writeInt (0x21324356);
        out.writeInt (0x1748);
        out.write (prefix, sizeof (prefix) - 1);
        // 120 bytes of 0xff follow the declaration; 0xff never occurs in valid UTF-8.
        for (int i = 0; i < 120; ++i)
            out.writeByte ((char) 0xff);
        bad.push_back (badUtf8);
    }
    {
        // Elements nested deeper than any state: refused before JUCE's reader recurses into them.
        juce::String deep;
        for (int i = 0; i < 5000; ++i)
            deep << "<a>";
        juce::MemoryBlock nested;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PARAMS"), nested);
        // Keeps only the 8-byte header from an empty PARAMS element, then appends 5000 unclosed
        // elements and sets the length word to match. The framing is therefore valid and only the
        // nesting is bad.
        nested.setSize (8);
        nested.append (deep.toRawUTF8(), deep.getNumBytesAsUTF8());
        static_cast<juce::uint32*> (nested.getData())[1] = (juce::uint32) deep.getNumBytesAsUTF8();
        bad.push_back (nested);
    }

    for (auto& blob : bad)
    {
        // Every blob goes to the same processor, so a partial apply by an earlier blob would also
        // fail the later checks.
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (p), before) << blob.getSize();
        EXPECT_EQ (p.getFxChainString(), "Bass");
        // A rejected blob must not leave the processor marked as loading.
        EXPECT_FALSE (p.isLoading());
    }
}

TEST (PluginState, RoundTripThroughTheVst3Interface)
{
    HostedPlugin source;
    // `HostedPlugin` may fail to load the built plug-in; its error says why.
    ASSERT_NE (source.instance, nullptr) << source.error;
    juce::Random random (11);
    std::vector<float> values;
    OrvaneAudioProcessor reference; // snaps random values to legal ones, as the plug-in stores them

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* mine = reference.getParameterCache().getParameter (i);
        values.push_back (mine->convertTo0to1 (mine->convertFrom0to1 (random.nextFloat())));
    }

    // With the echo's link on, the plug-in copies one side's time to the other whenever its
    // timer comes round: equal sides make the stored values independent of that moment.
    if (values[(size_t) ParamIndex::echoLinked] > 0.5f)
    {
        values[(size_t) ParamIndex::echoFreeR] = values[(size_t) ParamIndex::echoFreeL];
        values[(size_t) ParamIndex::echoSyncR] = values[(size_t) ParamIndex::echoSyncL];
    }

    // Set through the hosted instance's parameter list, taking its order to match the cache's
    // indices used to build the values.
    for (int i = 0; i < kNumParameters; ++i)
        source.instance->getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);

    juce::MemoryBlock blob;
    source.instance->getStateInformation (blob);

    HostedPlugin restored;
    ASSERT_NE (restored.instance, nullptr) << restored.error;
    // A second hosted instance restored from the blob must report every normalised value within
    // 1e-5.
    restored.instance->setStateInformation (blob.getData(), (int) blob.getSize());

    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_NEAR (restored.instance->getParameters()[i]->getValue(), values[(size_t) i], 1e-5f) << "index " << i;
}

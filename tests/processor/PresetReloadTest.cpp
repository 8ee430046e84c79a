#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "data/SequenceLibrary.h"
#include "engine/VoiceKernels.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <numeric>
#include <thread>

// Loads that meet presets, analyzers, voices and sequences met before: whatever was loaded
// before, and whatever is kept from it, a load ends as a new instance loading only that preset
// would, and a bank file rewritten since is read again.
namespace
{
// Everything a preset load decides, as a processor has it afterwards.
struct LoadedState
{
    std::vector<float> values; // every parameter's, normalised
    juce::String chain, analyzer, voice, sequenceName;
    bool sequenceEdited = false;
    BandMatrix bands;
    VoiceKernels kernels;
    Sequence sequence;

    static LoadedState of (OrvaneAudioProcessor& p)
    {
        LoadedState s;

        for (auto* parameter : p.getParameters())
            s.values.push_back (parameter->getValue());

        s.chain = p.getFxChainString();
        s.analyzer = p.getCurrentAnalyzerName();
        s.voice = p.getCurrentVoiceName();
        s.sequenceName = p.getCurrentSequenceName();
        s.sequenceEdited = p.isSequenceEdited();
        s.bands = p.getAnalyzer().getBandMatrix();

        if (const auto* kernels = p.getVoiceKernels())
            s.kernels = *kernels;

        s.sequence = p.getCurrentSequence();
        return s;
    }
};

// Expects `actual` to be `expected` in everything, the played sequence only when asked.
void expectSameLoad (OrvaneAudioProcessor& p, const LoadedState& actual, const LoadedState& expected, bool withSequence = true)
{
    ASSERT_EQ (actual.values.size(), expected.values.size());

    for (size_t i = 0; i < actual.values.size(); ++i)
        EXPECT_EQ (actual.values[i], expected.values[i]) << p.getParameters()[(int) i]->getName (100);

    EXPECT_EQ (actual.chain, expected.chain);
    EXPECT_EQ (actual.analyzer, expected.analyzer);
    EXPECT_EQ (actual.voice, expected.voice);
    EXPECT_EQ (actual.bands.numBands, expected.bands.numBands);
    EXPECT_EQ (actual.bands.numBins, expected.bands.numBins);
    EXPECT_TRUE (actual.bands.weights == expected.bands.weights) << "band weights differ";
    EXPECT_TRUE (actual.bands.groupWeights == expected.bands.groupWeights) << "grouped band weights differ";

    for (int b = 0; b < juce::jmin (actual.bands.numBands, expected.bands.numBands); ++b)
    {
        EXPECT_EQ (actual.bands.norm[(size_t) b], expected.bands.norm[(size_t) b]) << "band " << b;
        EXPECT_EQ (actual.bands.firstBin[(size_t) b], expected.bands.firstBin[(size_t) b]) << "band " << b;
        EXPECT_EQ (actual.bands.endBin[(size_t) b], expected.bands.endBin[(size_t) b]) << "band " << b;
    }

    EXPECT_EQ (actual.kernels.numBands, expected.kernels.numBands);
    EXPECT_EQ (actual.kernels.kernelLength, expected.kernels.kernelLength);
    EXPECT_EQ (actual.kernels.centreSample, expected.kernels.centreSample);
    EXPECT_EQ (actual.kernels.levelZeroEnergy, expected.kernels.levelZeroEnergy);
    EXPECT_TRUE (actual.kernels.samples == expected.kernels.samples) << "voice kernels differ";

    if (withSequence)
    {
        EXPECT_EQ (actual.sequenceName, expected.sequenceName);
        EXPECT_EQ (actual.sequenceEdited, expected.sequenceEdited);
        EXPECT_TRUE (actual.sequence == expected.sequence) << "sequences differ";
    }
}

// The state a new instance, prepared at 48 kHz, ends in after loading only that preset.
LoadedState loadedByANewInstance (const juce::String& bankName, const juce::String& presetName)
{
    OrvaneAudioProcessor fresh;
    fresh.prepareToPlay (48000.0, 512);
    const auto [bank, preset] = fresh.getPresetStore().locatePreset (bankName, presetName);
    EXPECT_TRUE (fresh.loadPreset (bank, preset)) << presetName;
    return LoadedState::of (fresh);
}

// A sequence of `frames` frames whose levels follow `seed`.
Sequence patternSequence (int frames, int seed)
{
    Sequence s;
    s.frames = frames;
    s.bins = 129;
    s.binSpacing = 93.75f;
    s.framePeriod = 10.0f;
    s.levels.resize ((size_t) frames * (size_t) s.bins);

    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = (uint8_t) (1 + (i * 7 + (size_t) seed * 31) % 250);

    s.trimEnd = s.loopEnd = frames;
    return s;
}

// The user's own analyzer, voice and sequence, as another instance or program would write them
// (each write puts a new file in place of the bank): version 1 or 2 of each, same names and shapes.
void writeUserContent (const juce::File& userRoot, int version)
{
    userRoot.getChildFile ("Analyzers").createDirectory();
    userRoot.getChildFile ("Voices").createDirectory();
    writeAnalyzerBank (userRoot.getChildFile ("Analyzers/Test.orv"), { { "Test/Four", 4 } }, 1024, version == 1 ? 1.0f : 0.5f);

    TestVoice voice { "Test/Four/Ramp", "Test/Four", "Precise", "ifft_lin", 4, 64, 32 };
    voice.kernelStep = version == 1 ? 0.001f : -0.002f;
    writeVoiceBank (userRoot.getChildFile ("Voices/Test.orv"), { voice });

    SequenceLibrary writer;
    writer.rescan ({}, userRoot);
    juce::String name = "Test/Pattern", error;
    const auto sequence = patternSequence (40, version);

    const bool saved = writer.indexOf (name) < 0 ? writer.saveUserSequence (name, "test", sequence, error)
                                                 : writer.replaceUserSequence (name, sequence, error);
    ASSERT_TRUE (saved) << error;
}

int factoryPresetIndex (OrvaneAudioProcessor& p, const juce::String& name)
{
    return p.getPresetStore().locatePreset (p.getPresetStore().getBankName (0), name).second;
}
} // namespace

// Picking the loaded preset again sets every value and the chain again, and starts its sequence
// again, but builds nothing again: the voice's kernels stay the ones built, also when it is met
// again after another preset.
TEST (PresetReload, PickingTheLoadedPresetAgainSetsItsValuesAndKeepsWhatItBuilt)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const int choir = factoryPresetIndex (p, "Pads/Ooh Aah Choir"), robot = factoryPresetIndex (p, "Leads/Robot Talk");
    ASSERT_GE (choir, 0);
    ASSERT_GE (robot, 0);

    ASSERT_TRUE (p.loadPreset (0, choir));
    const auto loaded = LoadedState::of (p);
    const auto* kernels = p.getVoiceKernels();
    ASSERT_FALSE (loaded.sequenceName.isEmpty());

    // Changed by hand since: a value and the chain; the sequence has played on.
    setRealValue (p, "FilterCut", 0.123f);
    p.removeModule (0);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

    for (int i = 0; i < 20; ++i)
    {
        p.processBlock (buffer, midi);
        midi.clear();
    }

    ASSERT_GT (p.getAnalyzer().getSequencePosition(), 0.0);

    ASSERT_TRUE (p.loadPreset (0, choir));
    expectSameLoad (p, LoadedState::of (p), loaded);
    EXPECT_EQ (p.getAnalyzer().getSequencePosition(), 0.0);
    EXPECT_EQ (p.getVoiceKernels(), kernels);
    EXPECT_FALSE (p.isPresetModified());

    ASSERT_TRUE (p.loadPreset (0, robot));
    EXPECT_NE (p.getVoiceKernels(), kernels);
    ASSERT_TRUE (p.loadPreset (0, choir));
    expectSameLoad (p, LoadedState::of (p), loaded);
    EXPECT_EQ (p.getVoiceKernels(), kernels);
}

// The analyzer, voice and sequence banks rewritten behind the processor's back, the same
// names and shapes with other contents: a preset naming them loads the new contents, whether it
// is picked again or comes back after another preset, whose own are kept.
TEST (PresetReload, AnalyzerVoiceAndSequenceRewrittenOnDiskLoadTheirNewContents)
{
    for (const bool anotherBetween : { false, true })
    {
        SCOPED_TRACE (anotherBetween ? "after another preset" : "picked again");
        TempFolder temp;
        const auto user = temp / "user";
        const ScopedResourceRoots roots { bundleResources(), user };
        writeUserContent (user, 1);
        writeBankFile (user / "Presets" / "Test_Bank.orv", "Test Bank",
                       { preset ("Mine", paramsObject ({ { "__ANALYZER__", "Test/Four" },
                                                         { "__VOICE__", "Test/Four/Ramp" },
                                                         { "__SEQUENCE__", "Test/Pattern" },
                                                         { "__FX_CHAIN__", "Reverb" } })),
                         preset ("Other", paramsObject ({ { "__ANALYZER__", "Modern/Bark 24" },
                                                          { "__VOICE__", "Modern/Bark 24/Punch" },
                                                          { "__SEQUENCE__", "Vowels/Ooh Aah" } })) });

        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        const auto mine = p.getPresetStore().locatePreset ("Test Bank", "Mine");
        const auto other = p.getPresetStore().locatePreset ("Test Bank", "Other");
        ASSERT_TRUE (p.loadPreset (mine.first, mine.second));
        const auto before = LoadedState::of (p);
        ASSERT_EQ (before.voice, "Test/Four/Ramp");
        ASSERT_EQ (before.sequenceName, "Test/Pattern");

        if (anotherBetween)
        {
            ASSERT_TRUE (p.loadPreset (other.first, other.second));
        }

        writeUserContent (user, 2);
        ASSERT_TRUE (p.loadPreset (mine.first, mine.second));
        const auto after = LoadedState::of (p);
        expectSameLoad (p, after, loadedByANewInstance ("Test Bank", "Mine"));
        EXPECT_FALSE (after.bands.weights == before.bands.weights);
        EXPECT_FALSE (after.kernels.samples == before.kernels.samples);
        EXPECT_EQ (after.sequence, patternSequence (40, 2));

        // What the other preset built is still its own.
        ASSERT_TRUE (p.loadPreset (other.first, other.second));
        expectSameLoad (p, LoadedState::of (p), loadedByANewInstance ("Test Bank", "Other"));
    }
}

// Names come unchecked from bank files. Two analyzers, and two voices, of one bank whose name
// and entry fields read the same joined with a newline ("<name>\nx" stored under "e", "<name>"
// under "x\ne"), with other contents: each loads its own contents, also straight after the other.
TEST (PresetReload, EntriesWhoseNameAndEntryJoinTheSameLoadTheirOwnContents)
{
    TempFolder temp;
    const auto user = temp / "user";
    const ScopedResourceRoots roots { bundleResources(), user };

    const auto meta = [] (const char* kind, const char* listKey, const juce::Array<juce::var>& records)
    {
        auto o = jsonObject ({ { "kind", kind }, { "format_version", 1 }, { listKey, records } });

        if (juce::String (kind) == "orvane_analyzer_bank")
            o.getDynamicObject()->setProperty ("grid", jsonObject ({ { "points", 1024 } }));

        return makeItem ("__META__", jsonBlock (o), 2);
    };

    // "Crafted/Plain" and a plain voice of it, which a load of the analyzer picks, then the two
    // of each.
    struct Stored
    {
        juce::String name, technique, entry;
        float level; // the analyzers' response height, the voices' kernel ramp step
    };

    const Stored storedAnalyzers[] = { { "Crafted/Plain", {}, "plain", 1.0f },
                                       { "Crafted/Joined\nx", {}, "e", 1.0f },
                                       { "Crafted/Joined", {}, "x\ne", 0.5f } };
    const Stored storedVoices[] = { { "Crafted/Plain/Plain", "Precise", "plain", 0.001f },
                                    { "Crafted/Plain/Ramp\nx", "Ramp", "e", 0.001f },
                                    { "Crafted/Plain/Ramp", "Ramp", "x\ne", -0.002f } };

    juce::Array<juce::var> analyzers;
    juce::Array<ResourceItem> analyzerItems;
    analyzerItems.add ({});

    for (const auto& a : storedAnalyzers)
    {
        analyzers.add (jsonObject ({ { "name", a.name }, { "entry", a.entry }, { "bands", 4 } }));
        auto responses = bumpResponses (4);

        for (auto& r : responses)
            r *= a.level;

        analyzerItems.add (makeItem (a.entry, VoiceLibrary::encodeAnalyzerResponses (4, responses)));
    }

    analyzerItems.getReference (0) = meta ("orvane_analyzer_bank", "analyzers", analyzers);
    ASSERT_TRUE (user.getChildFile ("Analyzers").createDirectory());
    writeContainerOrFail (user.getChildFile ("Analyzers/Crafted.orv"), analyzerItems);

    juce::Array<juce::var> voices;
    juce::Array<ResourceItem> voiceItems;
    voiceItems.add ({});

    for (const auto& v : storedVoices)
    {
        voices.add (jsonObject ({ { "name", v.name }, { "analyzer", "Crafted/Plain" }, { "technique", v.technique },
                                  { "entry", v.entry }, { "bands", 4 }, { "kernel_len", 64 }, { "centre_sample", 32 } }));
        voiceItems.add (makeItem (v.entry, VoiceLibrary::encodeVoiceKernels (4, 64, rampKernels (4, 64, v.level))));
    }

    voiceItems.getReference (0) = meta ("orvane_voice_bank", "voices", voices);
    ASSERT_TRUE (user.getChildFile ("Voices").createDirectory());
    writeContainerOrFail (user.getChildFile ("Voices/Crafted.orv"), voiceItems);

    using Load = std::function<bool (OrvaneAudioProcessor&, const juce::String&)>;
    using Contents = std::function<std::vector<float> (OrvaneAudioProcessor&)>;

    struct Case
    {
        const char* what;
        juce::String first, second;
        Load load;
        Contents contents;
    };

    const Case cases[] = {
        { "analyzers", "Crafted/Joined\nx", "Crafted/Joined",
          [] (OrvaneAudioProcessor& p, const juce::String& name) { return p.loadAnalyzer (name) && p.getCurrentAnalyzerName() == name; },
          [] (OrvaneAudioProcessor& p) { return p.getAnalyzer().getBandMatrix().weights; } },
        { "voices", "Crafted/Plain/Ramp\nx", "Crafted/Plain/Ramp",
          [] (OrvaneAudioProcessor& p, const juce::String& name)
          { return p.loadAnalyzer ("Crafted/Plain") && p.loadVoice (name) && p.getCurrentVoiceName() == name; },
          [] (OrvaneAudioProcessor& p) { return p.getVoiceKernels() != nullptr ? p.getVoiceKernels()->samples : std::vector<float>(); } },
    };

    const auto sumOf = [] (const std::vector<float>& v) { return std::accumulate (v.begin(), v.end(), 0.0); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // What a new instance loading only the one has.
        const auto loadedAlone = [&] (const juce::String& name)
        {
            OrvaneAudioProcessor fresh;
            fresh.prepareToPlay (48000.0, 512);
            EXPECT_TRUE (c.load (fresh, name));
            return c.contents (fresh);
        };

        const auto first = loadedAlone (c.first), second = loadedAlone (c.second);
        ASSERT_FALSE (first.empty());
        ASSERT_FALSE (first == second) << "the two were stored with the same contents";

        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);

        for (const auto* name : { &c.first, &c.second, &c.first })
        {
            ASSERT_TRUE (c.load (p, *name));
            const auto loaded = c.contents (p);
            const auto& expected = name == &c.first ? first : second;
            EXPECT_TRUE (loaded == expected) << "loading \"" << name->replace ("\n", "\\n") << "\" gave contents summing to "
                                             << sumOf (loaded) << " against its own " << sumOf (expected);
        }
    }
}

// Every factory preset, loaded after every other in two orders (forward from the editor,
// backward as the host's programs), ends as a new instance loading only it. A preset without a
// sequence keeps the one played before.
TEST (PresetReload, EveryFactoryPresetEndsAsItSaysWhateverCameBefore)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto bankName = p.getPresetStore().getBankName (0);
    const int count = p.getPresetStore().getPresetCount (0);
    ASSERT_GT (count, 4);

    std::vector<juce::String> names;
    std::vector<LoadedState> expected;

    for (int i = 0; i < count; ++i)
    {
        names.push_back (p.getPresetStore().getPresetName (0, i));
        expected.push_back (loadedByANewInstance (bankName, names.back()));
    }

    auto previous = LoadedState::of (p);

    const auto check = [&] (int i)
    {
        SCOPED_TRACE (names[(size_t) i]);
        const auto now = LoadedState::of (p);
        const bool namesSequence = expected[(size_t) i].sequenceName.isNotEmpty();
        expectSameLoad (p, now, expected[(size_t) i], namesSequence);

        if (! namesSequence)
        {
            EXPECT_EQ (now.sequenceName, previous.sequenceName);
            EXPECT_TRUE (now.sequence == previous.sequence);
        }

        previous = now;
    };

    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < count; ++i)
        {
            ASSERT_TRUE (p.loadPreset (0, i));
            check (i);
        }

        for (int i = count; --i >= 0;)
        {
            const int program = programNamed (p, bankName + " / " + names[(size_t) i]);
            ASSERT_GE (program, 0);
            p.setCurrentProgram (program);
            ASSERT_EQ (p.getCurrentPresetName(), names[(size_t) i]);
            check (i);
        }
    }
}

// The host changes programs on its thread while the editor loads presets on the message thread
// and blocks run: a load that meets another waits for it or is made after it, and what is left at
// the end, once every load is made, is exactly what the last load made current says, with nothing
// of the loads it replaced (the ThreadSanitizer build runs this).
TEST (PresetReload, ConcurrentLoadsOnTheHostAndMessageThreadsEndAsTheLastLoadSays)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    const auto bankName = p.getPresetStore().getBankName (0);

    // Each names its own analyzer, voice and sequence.
    const juce::StringArray hostPresets { "Pads/Ooh Aah Choir", "Sequenced/Vowel Round" };
    const juce::StringArray editorPresets { "Sequenced/Gated Pulse", "Sequenced/Step Vowels" };
    std::map<juce::String, LoadedState> expected;

    for (const auto& name : { hostPresets[0], hostPresets[1], editorPresets[0], editorPresets[1] })
        expected[name] = loadedByANewInstance (bankName, name);

    const int programs[] = { programNamed (p, bankName + " / " + hostPresets[0]), programNamed (p, bankName + " / " + hostPresets[1]) };
    ASSERT_GE (programs[0], 0);
    ASSERT_GE (programs[1], 0);

    std::atomic<bool> done { false }, hostDone { false };
    std::atomic<int> editorLoads { 0 };
    const waiting::Deadline deadline;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        while (! done.load())
        {
            buffer.clear();
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
            midi.clear();
        }
    });

    std::thread host ([&]
    {
        for (int round = 0; round < 30 || (editorLoads.load() < 30 && ! deadline.passed()); ++round)
            p.setCurrentProgram (programs[round % 2]);

        hostDone = true;
    });

    for (int round = 0; ! hostDone.load() || round < 30; ++round)
    {
        const auto [bank, index] = p.getPresetStore().locatePreset (bankName, editorPresets[round % 2]);
        p.loadPreset (bank, index);
        ++editorLoads;
    }

    host.join();
    done = true;
    audio.join();

    // A load made after another that was telling its listeners may still be under way.
    ASSERT_TRUE (waiting::waitUntil ([&]
    {
        return ! p.isLoading() && ! p.getPresetLoads().isLoaderBusy() && p.getPresetLoads().getAskedProgram() < 0;
    }));

    const auto current = p.getCurrentPresetName();
    ASSERT_EQ (expected.count (current), 1u) << current;
    SCOPED_TRACE (current);
    expectSameLoad (p, LoadedState::of (p), expected[current]);
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_FALSE (p.isLoading());
}

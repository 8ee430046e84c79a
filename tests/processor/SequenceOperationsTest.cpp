#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "data/SequenceLibrary.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A processor whose data folders are temporary: a factory root holding the built bundle's
// analyzers when asked for (the recorder needs bands) and any factory sequences a test adds,
// and an empty user root. It plays sequences freely at speed 1.
struct SequenceRig
{
    explicit SequenceRig (bool withAnalyzers = false)
        : roots (temp / "factory", temp / "user")
    {
        if (withAnalyzers)
            bundleResources().getChildFile ("Analyzers").copyDirectoryTo (temp / "factory/Analyzers");

        processor = std::make_unique<OrvaneAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        setRealValue (*processor, "VocSource", 1.0f);
        setRealValue (*processor, "SeqSync", 0.0f);
        setRealValue (*processor, "SeqSpeed", 1.0f);
    }

    // Factory sequences go into a bank of the factory folder, then the libraries are rescanned.
    void addFactorySequences (const std::vector<std::pair<juce::String, Sequence>>& sequences)
    {
        SequenceLibrary writer;
        writer.rescan ({}, temp / "factory");

        for (const auto& [name, sequence] : sequences)
        {
            auto saved = name;
            juce::String error;
            ASSERT_TRUE (writer.saveUserSequence (saved, "factory " + name, sequence, error)) << error;
            ASSERT_EQ (saved, name);
        }

        processor->rescanLibraries();
    }

    // Saves a user sequence through the processor's library.
    void addUserSequence (const juce::String& name, const Sequence& sequence)
    {
        auto saved = name;
        juce::String error;
        ASSERT_TRUE (processor->getSequenceLibrary().saveUserSequence (saved, "user " + name, sequence, error)) << error;
        ASSERT_EQ (saved, name);
    }

    // What the library holds under a name, or an empty sequence.
    Sequence stored (const juce::String& name)
    {
        auto& library = processor->getSequenceLibrary();
        Sequence s;
        library.readSequence (library.indexOf (name), s);
        return s;
    }

    const SequenceInfo* info (const juce::String& name)
    {
        auto& library = processor->getSequenceLibrary();
        return library.getInfo (library.indexOf (name));
    }

    // Makes every rewrite of the user bank fail from now on, as on a full disk.
    void blockUserBankWrites()
    {
        fullDisk = std::make_unique<ScopedFileSizeLimit> (8);
        ASSERT_TRUE (fullDisk->ok);
    }

    OrvaneAudioProcessor& operator*() { return *processor; }
    OrvaneAudioProcessor* operator->() { return processor.get(); }

    // The host prepares the processor again, at another rate.
    void prepare (double newRate)
    {
        rate = newRate;
        processor->prepareToPlay (rate, 512);
    }

    // Runs `seconds` of blocks with a sine on the modulator input.
    void run (double seconds, float amplitude = 0.0f, double hz = 1000.0)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int done = 0; done < (int) (seconds * rate); done += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (phase + i) / rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            phase += 512;
            processor->processBlock (buffer, midi);
        }
    }

    double position() { return processor->getAnalyzer().getSequencePosition(); }

    TempFolder temp;
    ScopedResourceRoots roots;
    std::unique_ptr<OrvaneAudioProcessor> processor;
    std::unique_ptr<ScopedFileSizeLimit> fullDisk;
    double rate = 48000.0, phase = 0.0;
};

// A valid sequence with a recognisable level pattern.
Sequence makeSequence (int frames, int bins = 129, float binSpacing = 93.75f, float framePeriod = 10.0f, int seed = 1)
{
    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = binSpacing;
    s.framePeriod = framePeriod;
    s.levels.resize ((size_t) frames * (size_t) bins);

    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = (uint8_t) (1 + (i * 7 + (size_t) seed * 31) % 250);

    s.trimEnd = s.loopEnd = frames;
    return s;
}
} // namespace

TEST (SequenceOperations, HandOversKeepThePositionOnlyForTheSameShape)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (1000);

    // The first hand-over binds and restarts the player; the preset is not marked modified.
    p.setPresetModified (false);
    p.setSequence (a);
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_TRUE (p.isSequenceEdited());
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());
    EXPECT_EQ (p.getCurrentSequence(), a);
    EXPECT_TRUE (p.getCurrentSequenceName().isEmpty());
    rig.run (0.5);
    ASSERT_GT (rig.position(), 40.0);

    struct Case
    {
        const char* what;
        Sequence sequence;
        bool keeps;
    };

    auto edited = a;
    edited.levels[5] ^= 0x55;
    auto otherPeriod = a;
    otherPeriod.framePeriod = 20.0f;

    const Case cases[] = {
        { "new levels, same shape", edited, true },
        { "another frame period", otherPeriod, true },
        { "another frame count", makeSequence (999), false },
        { "another bin count", makeSequence (999, 130), false },
        { "another bin spacing", makeSequence (999, 130, 93.7501f), false },
        { "back to the first shape", a, false },
        { "the first shape again", a, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.run (0.1);
        const double before = rig.position();
        ASSERT_GT (before, 5.0);

        p.setSequence (c.sequence);
        EXPECT_EQ (p.getCurrentSequence(), c.sequence);
        EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());

        if (c.keeps)
            EXPECT_EQ (rig.position(), before);
        else
            EXPECT_EQ (rig.position(), 0.0);
    }

    // An invalid sequence changes nothing.
    const auto kept = p.getCurrentSequence();
    const double before = rig.position();
    auto broken = a;
    broken.levels.pop_back();
    p.setSequence (broken);
    p.setSequence (Sequence());
    EXPECT_EQ (p.getCurrentSequence(), kept);
    EXPECT_EQ (rig.position(), before);
}

TEST (SequenceOperations, PlaySettingsOfAnEditKeepLevelsAndPosition)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (1000);
    p.setSequence (a);
    rig.run (0.3);
    const double before = rig.position();

    auto settings = makeSequence (1000, 129, 93.75f, 10.0f, 2); // other levels: not taken
    settings.trimStart = 10;
    settings.trimEnd = 900;
    settings.loopStart = 20;
    settings.loopEnd = 800;
    settings.loopMode = 2;
    settings.flags = Sequence::steppedFlag | (2 << Sequence::syncRegionShift);
    settings.beats = 8.0f;
    settings.framePeriod = 25.0f;
    p.updateSequencePlaySettings (settings);

    const auto& current = p.getCurrentSequence();
    EXPECT_EQ (current.levels, a.levels);
    EXPECT_EQ (rig.position(), before);
    EXPECT_EQ (current.trimStart, 10);
    EXPECT_EQ (current.trimEnd, 900);
    EXPECT_EQ (current.loopStart, 20);
    EXPECT_EQ (current.loopEnd, 800);
    EXPECT_EQ (current.loopMode, 2);
    EXPECT_EQ (current.flags, settings.flags);
    EXPECT_EQ (current.beats, 8.0f);
    EXPECT_EQ (current.framePeriod, 25.0f);

    // Another shape is a hand-over: everything is taken and the player restarts.
    const auto b = makeSequence (500);
    p.updateSequencePlaySettings (b);
    EXPECT_EQ (p.getCurrentSequence(), b);
    EXPECT_EQ (rig.position(), 0.0);
}

TEST (SequenceOperations, PlaySettingsWithoutAnEditAreAHandOver)
{
    SequenceRig rig;
    auto& p = *rig;
    ASSERT_FALSE (p.isSequenceEdited());

    const auto a = makeSequence (1000);
    p.updateSequencePlaySettings (a);
    rig.run (0.02);
    EXPECT_TRUE (p.isSequenceEdited());
    EXPECT_EQ (p.getCurrentSequence(), a);
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());
    EXPECT_TRUE (p.getAnalyzer().isSequenceSourceActive());

    // An invalid one is ignored.
    auto broken = a;
    broken.bins = 1;
    p.updateSequencePlaySettings (broken);
    EXPECT_EQ (p.getCurrentSequence(), a);
}

TEST (SequenceOperations, RefreshRebindsThePlayerFromTheStart)
{
    SequenceRig rig;
    auto& p = *rig;

    // Nothing current: the player stays unbound.
    p.refreshSequencePlayback();
    EXPECT_EQ (p.getAnalyzer().getSequence(), nullptr);

    p.setSequence (makeSequence (1000));
    rig.run (0.2);
    ASSERT_GT (rig.position(), 10.0);
    p.refreshSequencePlayback();
    EXPECT_EQ (rig.position(), 0.0);
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());
}

TEST (SequenceOperations, RecordingStartsAndStopsByItselfAfterAMinute)
{
    SequenceRig rig (true);
    auto& p = *rig;
    ASSERT_GT (p.getAnalyzer().getNumBands(), 0);
    setRealValue (p, "VocSource", 0.0f);

    EXPECT_FALSE (p.getAnalyzer().isRecording());
    p.startRecording();
    EXPECT_TRUE (p.getAnalyzer().isRecording());

    rig.run (1.0, 0.25f);
    const int hopsPerSecond = 48000 / p.getAnalyzer().getHopLength();
    EXPECT_NEAR (p.getAnalyzer().getFramesRecorded(), hopsPerSecond, 4);

    // A new start begins again from nothing.
    p.startRecording();
    EXPECT_EQ (p.getAnalyzer().getFramesRecorded(), 0);
    rig.run (61.0, 0.25f);
    EXPECT_FALSE (p.getAnalyzer().isRecording());
    EXPECT_EQ (p.getAnalyzer().getFramesRecorded(), p.getAnalyzer().hopsForSeconds (60.0));
}

TEST (SequenceOperations, LoadsAndHandOversFollowThePlayPositionRule)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (1000);
    rig.addUserSequence ("Test/A", a);

    p.setPresetModified (false);
    ASSERT_TRUE (p.loadSequence ("Test/A"));
    EXPECT_TRUE (p.isPresetModified());
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/A");
    EXPECT_EQ (p.getCurrentSequence(), a);
    EXPECT_FALSE (p.isSequenceEdited());
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());

    auto edit = [&] (int seed) { auto e = a; e.levels[(size_t) seed] ^= 0x3c; return e; };
    auto trimmed = a;
    trimmed.trimStart = 100;
    trimmed.loopStart = 100;

    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool restarts, edited;
    };

    const Step steps[] = {
        { "the first hand-over after a load", [&] { p.setSequence (edit (1)); }, true, true },
        { "a second hand-over of that shape", [&] { p.setSequence (edit (2)); }, false, true },
        { "play settings of that shape", [&] { p.updateSequencePlaySettings (trimmed); }, false, true },
        { "a hand-over of another frame count", [&] { p.setSequence (makeSequence (900)); }, true, true },
        { "a hand-over of that new shape", [&] { p.setSequence (makeSequence (900, 129, 93.75f, 10.0f, 3)); }, false, true },
        { "loading again", [&] { EXPECT_TRUE (p.loadSequence ("Test/A")); }, true, false },
        { "play settings right after a load", [&] { p.updateSequencePlaySettings (trimmed); }, true, true },
        { "a failed load", [&] { EXPECT_FALSE (p.loadSequence ("Test/Missing")); }, false, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        rig.run (0.2);
        const double before = rig.position();
        ASSERT_GT (before, 5.0);

        step.action();

        EXPECT_EQ (p.getCurrentSequenceName(), "Test/A");
        EXPECT_EQ (p.isSequenceEdited(), step.edited);
        EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());

        if (step.restarts)
            EXPECT_EQ (rig.position(), 0.0);
        else
            EXPECT_EQ (rig.position(), before);
    }

    // Play settings right after the load took the whole sequence.
    EXPECT_EQ (p.getCurrentSequence(), trimmed);
}

TEST (SequenceOperations, AHandOverDecidedBeforeAReplacementIsRefused)
{
    // An edit is handed over against the change count it saw: whatever replaced the played
    // sequence since (a load, another hand-over, a deletion) refuses it, and nothing changes.
    // Play settings of the copy handed over leave the count as it is.
    struct Case
    {
        const char* what;
        std::function<void (OrvaneAudioProcessor&)> replace;
    };

    const Case cases[] = {
        { "a library sequence loaded", [] (OrvaneAudioProcessor& p) { EXPECT_TRUE (p.loadSequence ("Test/B")); } },
        { "another copy handed over", [] (OrvaneAudioProcessor& p) { EXPECT_NE (p.setSequence (makeSequence (300)), 0u); } },
        { "the played sequence deleted", [] (OrvaneAudioProcessor& p)
          {
              juce::String error;
              EXPECT_TRUE (p.deleteSequence ("Test/A", error)) << error;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SequenceRig rig;
        auto& p = *rig;
        const auto a = makeSequence (200);
        rig.addUserSequence ("Test/A", a);
        rig.addUserSequence ("Test/B", makeSequence (100));
        ASSERT_TRUE (p.loadSequence ("Test/A"));

        auto copy = a;
        copy.levels[7] ^= 0x3c;
        const auto seen = p.getPlayedSequence();
        EXPECT_FALSE (seen.edited);
        juce::uint64 played = 0;
        ASSERT_TRUE (p.handOverSequence (copy, false, seen.change, played));
        EXPECT_NE (played, seen.change);
        EXPECT_EQ (p.getPlayedSequence().change, played);
        EXPECT_TRUE (p.getPlayedSequence().edited);

        copy.trimStart = copy.loopStart = 20;
        juce::uint64 afterSettings = 0;
        ASSERT_TRUE (p.handOverSequence (copy, true, played, afterSettings));
        EXPECT_EQ (afterSettings, played);
        EXPECT_EQ (p.getCurrentSequence(), copy);

        c.replace (p);
        const auto now = p.getPlayedSequence();
        const auto playing = p.getCurrentSequence();
        EXPECT_NE (now.change, played);

        copy.levels[9] ^= 0x3c;
        juce::uint64 untouched = 12345;

        for (const bool settingsOnly : { false, true })
        {
            EXPECT_FALSE (p.handOverSequence (copy, settingsOnly, played, untouched));
            EXPECT_EQ (untouched, 12345u);
            EXPECT_EQ (p.getCurrentSequence(), playing);
            EXPECT_EQ (p.getPlayedSequence().change, now.change);
            EXPECT_EQ (p.getPlayedSequence().name, now.name);
        }
    }
}

TEST (SequenceOperations, AnUnreadableSequenceLoadsNothing)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (100);
    rig.addUserSequence ("Test/A", a);
    ASSERT_TRUE (p.loadSequence ("Test/A"));

    // A factory bank whose catalogue names a blob that is not there.
    (rig.temp / "factory/Sequences").createDirectory();
    auto record = jsonObject ({ { "name", "Test/Ghost" }, { "description", "" }, { "entry", "sequences/missing" },
                                { "frames", 10 }, { "bins", 129 }, { "bin_hz", 93.75 }, { "frame_ms", 10.0 }, { "beats", 0.0 },
                                { "step", false } });
    auto meta = jsonObject ({ { "kind", "orvane_sequence_bank" }, { "format_version", 2 },
                              { "sequences", juce::Array<juce::var> { record } } });
    writeContainerOrFail (rig.temp / "factory/Sequences/Broken.orv", { makeItem ("__META__", jsonBlock (meta), 2) });
    p.rescanLibraries();
    ASSERT_NE (rig.info ("Test/Ghost"), nullptr);

    rig.run (0.1);
    const double before = rig.position();
    p.setPresetModified (false);

    for (auto* name : { "Test/Ghost", "Test/Nothing", "" })
    {
        EXPECT_FALSE (p.loadSequence (name)) << name;
        EXPECT_EQ (p.getCurrentSequenceName(), "Test/A");
        EXPECT_EQ (p.getCurrentSequence(), a);
        EXPECT_EQ (rig.position(), before);
        EXPECT_FALSE (p.isPresetModified());
    }
}

TEST (SequenceOperations, TheStateRestoresTheLoadedSequence)
{
    SequenceRig rig;
    const auto a = makeSequence (100);
    rig.addUserSequence ("Test/A", a);
    ASSERT_TRUE (rig->loadSequence ("Test/A"));

    juce::MemoryBlock state;
    rig->getStateInformation (state);

    OrvaneAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getCurrentSequenceName(), "Test/A");
    EXPECT_EQ (restored.getCurrentSequence(), a);
    EXPECT_EQ (restored.getAnalyzer().getSequence(), &restored.getCurrentSequence());
    EXPECT_FALSE (restored.isPresetModified());
}

TEST (SequenceOperations, EditInPlaceReplacesAUserSequenceUnderItsName)
{
    SequenceRig rig;
    auto& p = *rig;
    // The user's "Test/Twin", saved before the factory bank came, hides the factory one.
    const auto a = makeSequence (100);
    rig.addUserSequence ("Test/U", a);
    rig.addUserSequence ("Test/Twin", a);

    const auto factory = makeSequence (50, 129, 93.75f, 10.0f, 7);
    rig.addFactorySequences ({ { "Test/F", factory }, { "Test/Twin", factory } });
    ASSERT_FALSE (rig.info ("Test/Twin")->factory);

    juce::String error;

    // Only user sequences.
    for (auto* name : { "Test/F", "Test/Nothing" })
    {
        EXPECT_FALSE (p.editSequenceInPlace (name, a, error)) << name;
        EXPECT_EQ (error, "only a user sequence can be edited in place -- duplicate it first");
    }

    ASSERT_TRUE (p.loadSequence ("Test/U"));
    p.setSequence (a);
    rig.run (0.2);

    // The played sequence follows its edit, from the start, as the library version.
    const auto b = makeSequence (120, 129, 93.75f, 10.0f, 2);
    ASSERT_TRUE (p.editSequenceInPlace ("Test/U", b, error)) << error;
    EXPECT_EQ (rig.stored ("Test/U"), b);
    EXPECT_EQ (rig.info ("Test/U")->description, "user Test/U");
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/U");
    EXPECT_EQ (p.getCurrentSequence(), b);
    EXPECT_FALSE (p.isSequenceEdited());
    EXPECT_EQ (rig.position(), 0.0);

    // A user sequence over a factory one keeps its name, and the factory one stays hidden.
    const auto c = makeSequence (80, 129, 93.75f, 10.0f, 3);
    ASSERT_TRUE (p.editSequenceInPlace ("Test/Twin", c, error)) << error;
    EXPECT_EQ (rig.stored ("Test/Twin"), c);
    EXPECT_FALSE (rig.info ("Test/Twin")->factory);
    EXPECT_EQ (rig.info ("Test/Twin 2"), nullptr);
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/U"); // not the one edited: stays

    // A sequence that cannot be saved changes nothing.
    EXPECT_FALSE (p.editSequenceInPlace ("Test/U", Sequence(), error));
    EXPECT_EQ (error, "nothing to save");
    EXPECT_EQ (rig.stored ("Test/U"), b);
}

TEST (SequenceOperations, AFailedEditInPlaceKeepsTheOriginal)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (100);
    rig.addUserSequence ("Test/U", a);
    ASSERT_TRUE (p.loadSequence ("Test/U"));
    rig.run (0.2);
    const double before = rig.position();

    rig.blockUserBankWrites();
    juce::String error;
    EXPECT_FALSE (p.editSequenceInPlace ("Test/U", makeSequence (120, 129, 93.75f, 10.0f, 2), error));
    EXPECT_TRUE (error.startsWith ("Cannot write the complete file: ")) << error;

    // Still listed, still readable as it was, still playing where it was.
    ASSERT_NE (rig.info ("Test/U"), nullptr);
    EXPECT_EQ (rig.stored ("Test/U"), a);
    EXPECT_EQ (p.getCurrentSequence(), a);
    EXPECT_EQ (rig.position(), before);

    // And a fresh look at the folder agrees.
    p.rescanLibraries();
    EXPECT_EQ (rig.stored ("Test/U"), a);
}

TEST (SequenceOperations, DeletingThePlayedSequence)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (100);
    rig.addUserSequence ("Test/Twin", a);
    rig.addUserSequence ("Test/Alone", a);
    rig.addUserSequence ("Test/Other", a);
    const auto factory = makeSequence (50, 129, 93.75f, 10.0f, 7);
    rig.addFactorySequences ({ { "Test/Twin", factory } });
    ASSERT_FALSE (rig.info ("Test/Twin")->factory);

    juce::String error;

    // The deleted user sequence uncovers the factory one, which becomes the played one.
    ASSERT_TRUE (p.loadSequence ("Test/Twin"));
    ASSERT_TRUE (p.deleteSequence ("Test/Twin", error)) << error;
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/Twin");
    EXPECT_EQ (p.getCurrentSequence(), factory);
    EXPECT_TRUE (rig.info ("Test/Twin")->factory);
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());

    // A factory sequence is not the user's to delete.
    EXPECT_FALSE (p.deleteSequence ("Test/Twin", error));
    EXPECT_EQ (error, "'Test/Twin' is not a user sequence");

    // Deleting another sequence leaves the played one alone.
    ASSERT_TRUE (p.deleteSequence ("Test/Other", error)) << error;
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/Twin");
    EXPECT_EQ (rig.info ("Test/Other"), nullptr);

    // Without a twin nothing is left to play.
    ASSERT_TRUE (p.loadSequence ("Test/Alone"));
    ASSERT_TRUE (p.deleteSequence ("Test/Alone", error)) << error;
    EXPECT_TRUE (p.getCurrentSequenceName().isEmpty());
    EXPECT_EQ (p.getCurrentSequence(), Sequence());
    EXPECT_EQ (p.getAnalyzer().getSequence(), nullptr);
    rig.run (0.05);
    EXPECT_FALSE (p.getAnalyzer().isSequenceSourceActive());
}

// The sequence editor passes names straight from the list; each change rescans the library
// and rebuilds that list, so the operations must hold their own copies.
TEST (SequenceOperations, NamesFromTheListHoldAcrossTheRescan)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (100);

    for (auto* name : { "Test/A", "Test/B", "Test/C", "Test/D" })
        rig.addUserSequence (name, a);

    auto& library = p.getSequenceLibrary();
    auto listed = [&library] (const char* name) -> const juce::String& { return library.getInfos()[(size_t) library.indexOf (name)].name; };
    juce::String error;

    // Renamed while played: the played name follows.
    ASSERT_TRUE (p.loadSequence (listed ("Test/A")));
    juce::String newName = "Test/Z";
    ASSERT_TRUE (p.renameSequence (listed ("Test/A"), newName, error)) << error;
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/Z");

    // Edited in place while played: it plays the edit under its name.
    const auto b = makeSequence (120, 129, 93.75f, 10.0f, 2);
    ASSERT_TRUE (p.editSequenceInPlace (listed ("Test/Z"), b, error)) << error;
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/Z");
    EXPECT_EQ (p.getCurrentSequence(), b);

    newName = "Test/Copy";
    ASSERT_TRUE (p.duplicateSequence (listed ("Test/C"), newName, error)) << error;
    EXPECT_EQ (rig.stored ("Test/Copy"), a);

    // Deleted while played: nothing plays any more (not the next row under the old name).
    ASSERT_TRUE (p.loadSequence (listed ("Test/B")));
    ASSERT_TRUE (p.deleteSequence (listed ("Test/B"), error)) << error;
    EXPECT_TRUE (p.getCurrentSequenceName().isEmpty());
    EXPECT_EQ (p.getAnalyzer().getSequence(), nullptr);
    EXPECT_EQ (rig.info ("Test/B"), nullptr);
    EXPECT_NE (rig.info ("Test/C"), nullptr);
}

TEST (SequenceOperations, RenamingThePlayedSequenceKeepsItsName)
{
    SequenceRig rig;
    auto& p = *rig;
    rig.addFactorySequences ({ { "Test/F", makeSequence (50) } });
    const auto a = makeSequence (100);
    rig.addUserSequence ("Test/U", a);
    rig.addUserSequence ("Test/Other", a);

    ASSERT_TRUE (p.loadSequence ("Test/U"));
    rig.run (0.2);

    // A taken name becomes unique; the played sequence follows it and restarts.
    juce::String newName = "Test/F", error;
    ASSERT_TRUE (p.renameSequence ("Test/U", newName, error)) << error;
    EXPECT_EQ (newName, "Test/F 2");
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/F 2");
    EXPECT_EQ (rig.stored ("Test/F 2"), a);
    EXPECT_EQ (rig.info ("Test/U"), nullptr);
    EXPECT_EQ (rig.position(), 0.0);

    // Another sequence's new name leaves the played one's.
    newName = "Test/Renamed";
    ASSERT_TRUE (p.renameSequence ("Test/Other", newName, error)) << error;
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/F 2");

    newName = "Test/X";
    EXPECT_FALSE (p.renameSequence ("Test/F", newName, error));
    EXPECT_EQ (error, "'Test/F' is not a user sequence");
}

TEST (SequenceOperations, DuplicateCopiesIntoTheUserBank)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto factory = makeSequence (50, 129, 93.75f, 10.0f, 7);
    rig.addFactorySequences ({ { "Test/F", factory } });

    juce::String newName = "User/F", error;
    ASSERT_TRUE (p.duplicateSequence ("Test/F", newName, error)) << error;
    EXPECT_EQ (newName, "User/F");
    EXPECT_EQ (rig.stored ("User/F"), factory);
    EXPECT_FALSE (rig.info ("User/F")->factory);
    EXPECT_EQ (rig.info ("User/F")->description, "factory Test/F");
    EXPECT_TRUE (p.getCurrentSequenceName().isEmpty()); // not loaded

    newName = "User/Nope";
    EXPECT_FALSE (p.duplicateSequence ("Test/Nope", newName, error));
    EXPECT_EQ (error, "cannot read 'Test/Nope'");
}

TEST (SequenceOperations, StepsBuiltFromSnapshotsAreSavedNotPlayed)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto snapA = makeSequence (1, 257, 86.1328125f, 12.5f, 1);
    const auto snapB = makeSequence (3, 513, 43.06640625f, 12.5f, 2);
    rig.addUserSequence ("Snapshots/A", snapA);
    rig.addUserSequence ("Snapshots/B", snapB);
    rig.addUserSequence ("Test/Played", makeSequence (100));
    ASSERT_TRUE (p.loadSequence ("Test/Played"));

    juce::String name = "User/Steps", error;
    ASSERT_TRUE (p.buildSequenceFromSnapshots ({ "Snapshots/A", "", "Snapshots/B", "" }, 4, name, error)) << error;
    EXPECT_EQ (name, "User/Steps");
    EXPECT_EQ (p.getCurrentSequenceName(), "Test/Played");

    const auto steps = rig.stored ("User/Steps");
    ASSERT_TRUE (steps.isValid());
    EXPECT_EQ (rig.info ("User/Steps")->description, "Built from snapshots, one per step.");
    EXPECT_EQ (steps.frames, 4);
    EXPECT_EQ (steps.bins, 257);
    EXPECT_EQ (steps.binSpacing, 86.1328125f);
    EXPECT_EQ (steps.framePeriod, 125.0f);
    EXPECT_EQ (steps.beats, 1.0f);
    EXPECT_TRUE (steps.isStepped());

    for (int k = 0; k < 257; ++k)
    {
        EXPECT_EQ (steps.levelAt (0, k), snapA.levelAt (0, k));
        EXPECT_EQ (steps.levelAt (1, k), 0);
        EXPECT_EQ (steps.levelAt (2, k), snapB.levelAt (0, 2 * k));
        EXPECT_EQ (steps.levelAt (3, k), 0);
    }

    // One step a beat: 500 ms steps; the name is made unique.
    name = "User/Steps";
    ASSERT_TRUE (p.buildSequenceFromSnapshots ({ "Snapshots/B", "Snapshots/A" }, 0, name, error)) << error;
    EXPECT_EQ (name, "User/Steps 2");
    EXPECT_EQ (rig.stored (name).framePeriod, 500.0f);
    EXPECT_EQ (rig.stored (name).beats, 2.0f);
    EXPECT_EQ (rig.stored (name).bins, 513);

    struct Failure
    {
        juce::StringArray names;
        const char* error;
    };

    const Failure failures[] = {
        { { "", "", "" }, "every step is a rest" },
        { {}, "every step is a rest" },
        { { "Snapshots/A", "Snapshots/Gone", "" }, "cannot read 'Snapshots/Gone'" },
    };

    for (const auto& f : failures)
    {
        name = "User/Failed";
        EXPECT_FALSE (p.buildSequenceFromSnapshots (f.names, 4, name, error));
        EXPECT_EQ (error, f.error);
        EXPECT_EQ (rig.info ("User/Failed"), nullptr);
    }
}

TEST (SequenceOperations, SnapshotsAreSavedUnderTheTimeAndNotPlayed)
{
    // Two snapshots in one second get "<time>" and "<time> 2"; retry, with fresh folders,
    // should the second tick over between them (as it may often on a slow machine).
    for (const waiting::Deadline deadline; ! deadline.passed();)
    {
        SequenceRig rig (true);
        auto& p = *rig;
        setRealValue (p, "VocSource", 0.0f);
        rig.run (0.3, 0.25f, 93.75 * 20); // centred on stored bin 20

        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
        juce::String error;
        const auto first = p.saveSnapshot (error);
        const auto second = p.saveSnapshot (error);

        if (juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S") != stamp)
            continue;

        EXPECT_EQ (first, "Snapshots/" + stamp);
        EXPECT_EQ (second, "Snapshots/" + stamp + " 2");

        const auto s = rig.stored (first);
        ASSERT_TRUE (s.isValid());
        EXPECT_EQ (rig.info (first)->description, "A frozen spectrum.");
        EXPECT_EQ (s.frames, 1);
        EXPECT_EQ (s.bins, 257);
        EXPECT_TRUE (s.isStepped());
        EXPECT_GT (s.levelAt (0, 20), 200);
        EXPECT_LT (s.levelAt (0, 40), s.levelAt (0, 20) - 60);

        EXPECT_TRUE (p.getCurrentSequenceName().isEmpty());
        EXPECT_EQ (p.getAnalyzer().getSequence(), nullptr);
        return;
    }

    FAIL() << "no two snapshots within one second";
}

TEST (SequenceOperations, ARecordingIsSavedAndPlayed)
{
    SequenceRig rig (true);
    auto& p = *rig;
    setRealValue (p, "VocSource", 0.0f);
    juce::String error;

    EXPECT_TRUE (p.saveRecording (error).isEmpty());
    EXPECT_EQ (error, "nothing was recorded");

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    p.startRecording();
    rig.run (1.0, 0.25f, 93.75 * 20);
    const auto name = p.saveRecording (error);

    EXPECT_TRUE (name.startsWith ("Recorded/")) << name;
    EXPECT_GE (name.fromFirstOccurrenceOf ("/", false, false), stamp);
    EXPECT_FALSE (p.getAnalyzer().isRecording());
    EXPECT_EQ (rig.info (name)->description, "Recorded from the live input.");

    // 1 s at 48 kHz: 375 hops of 2.667 ms make 80 frames of 12.5 ms; played once.
    const auto s = rig.stored (name);
    ASSERT_TRUE (s.isValid());
    EXPECT_EQ (s.frames, 80);
    EXPECT_EQ (s.bins, 257);
    EXPECT_EQ (s.loopMode, 0);
    EXPECT_GT (s.levelAt (40, 20), 200);
    EXPECT_EQ (p.getCurrentSequenceName(), name);
    EXPECT_EQ (p.getCurrentSequence(), s);
    EXPECT_FALSE (p.isSequenceEdited());

    // Once taken, a recording is gone.
    EXPECT_TRUE (p.saveRecording (error).isEmpty());
    EXPECT_EQ (error, "nothing was recorded");

    // A recording that cannot be written gives no name and the error, and is not lost: it
    // plays on as an edited sequence (under the name played before) and can be saved again.
    rig.blockUserBankWrites();
    p.startRecording();
    rig.run (0.2, 0.25f, 93.75 * 20);
    EXPECT_TRUE (p.saveRecording (error).isEmpty());
    EXPECT_TRUE (error.startsWith ("Cannot write the complete file: ")) << error;
    EXPECT_FALSE (p.getAnalyzer().isRecording());
    EXPECT_EQ (p.getCurrentSequenceName(), name);
    EXPECT_TRUE (p.isSequenceEdited());
    const auto take = p.getCurrentSequence();
    ASSERT_TRUE (take.isValid());
    EXPECT_EQ (take.frames, 16); // 0.2 s of 12.5 ms frames
    EXPECT_GT (take.levelAt (8, 20), 200);
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());

    rig.fullDisk.reset(); // room on the disk again
    juce::String again = "Recorded/Again";
    ASSERT_TRUE (p.saveUserSequence (again, "Recorded from the live input.", take, error)) << error;
    EXPECT_EQ (rig.stored ("Recorded/Again"), take);
}

TEST (SequenceOperations, ARecordingEndedByANewRateIsSavedAsRecorded)
{
    // A device change or an offline bounce prepares the processor again mid-recording: at
    // 96 kHz every hop has twice the bins of the rows the recorder was given at 48 kHz; at
    // 44.1 kHz the rows keep their width, but hops and bins are spaced otherwise.
    const struct
    {
        double rate;
        int bins;          // of a row recorded at the new rate
        float binSpacing;  // Hz
        int frames;        // of half a second recorded at the new rate
    } cases[] = {
        { 96000.0, 513, 93.75f, 40 },
        { 44100.0, 257, 44100.0f / 512.0f, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz");
        SequenceRig rig (true);
        auto& p = *rig;
        setRealValue (p, "VocSource", 0.0f);
        juce::String error;

        p.startRecording();
        rig.run (0.5, 0.25f, 93.75 * 20);
        const int recorded = p.getAnalyzer().getFramesRecorded();
        ASSERT_GT (recorded, 150);

        rig.prepare (c.rate);
        EXPECT_FALSE (p.getAnalyzer().isRecording());
        rig.run (0.5, 0.25f, c.binSpacing * 20);
        EXPECT_FALSE (p.getAnalyzer().isRecording());
        EXPECT_EQ (p.getAnalyzer().getFramesRecorded(), recorded);

        // Saved as Stop saves it: the half second recorded at 48 kHz, with its hop period and
        // its bins.
        const auto name = p.saveRecording (error);
        ASSERT_TRUE (name.startsWith ("Recorded/")) << error;
        const auto s = rig.stored (name);
        ASSERT_TRUE (s.isValid());
        EXPECT_EQ (s.frames, (int) std::floor (recorded * (128.0 * 1000.0 / 48000.0) / 12.5));
        EXPECT_EQ (s.bins, 257);
        EXPECT_FLOAT_EQ (s.binSpacing, 93.75f);
        EXPECT_GT (s.levelAt (s.frames - 1, 20), 200);
        EXPECT_EQ (p.getCurrentSequenceName(), name);

        // Recording at the new rate records the new rate's rows.
        p.startRecording();
        rig.run (0.5, 0.25f, c.binSpacing * 20);
        EXPECT_TRUE (p.getAnalyzer().isRecording());
        const auto again = p.saveRecording (error);
        ASSERT_TRUE (again.isNotEmpty()) << error;
        const auto t = rig.stored (again);
        EXPECT_EQ (t.bins, c.bins);
        EXPECT_FLOAT_EQ (t.binSpacing, c.binSpacing);
        EXPECT_EQ (t.frames, c.frames);
        EXPECT_GT (t.levelAt (t.frames - 1, 20), 200);
    }
}

// Bank files shared by two processes (two hosts, or a host that runs each plug-in in its own
// process): a real second process, the bank peer, takes turns with this one on one folder,
// or works on it at the same time.
#include "PresetTestHelpers.h"
#include "data/SequenceLibrary.h"
#include "peer/PeerContent.h"
#include "support/Waiting.h"

namespace
{
// Runs the peer with these arguments; its exit code and what it printed.
struct PeerRun
{
    bool started = false;
    int exitCode = -1;
    juce::String output;
};

// Waits until the file differs from `before` (the other process has begun), for as long as a
// slow machine may take to start it; false when it never did.
bool waitForChange (const juce::File& file, const juce::MemoryBlock& before)
{
    return waiting::waitUntil ([&] { return fileBytes (file) != before; });
}

// What `expected` holds that `actual` does not, and what `actual` holds besides.
juce::String differences (const juce::StringArray& actual, const juce::StringArray& expected)
{
    juce::StringArray missing, extra;

    for (const auto& e : expected)
        if (! actual.contains (e))
            missing.add (e);

    for (const auto& a : actual)
        if (! expected.contains (a))
            extra.add (a);

    return missing.isEmpty() && extra.isEmpty() && actual.size() == expected.size()
               ? juce::String()
               : "missing: " + missing.joinIntoString (", ") + "; unexpected: " + extra.joinIntoString (", ")
                     + "; " + juce::String (actual.size()) + " of " + juce::String (expected.size());
}

juce::StringArray peerCommand (const juce::StringArray& args)
{
    juce::StringArray command { ORVANE_BANK_PEER };
    command.addArray (args);
    return command;
}

PeerRun runPeer (const juce::StringArray& args)
{
    juce::ChildProcess child;
    PeerRun run;
    run.started = child.start (peerCommand (args));

    if (run.started)
    {
        run.output = child.readAllProcessOutput();
        run.exitCode = (int) child.getExitCode();
    }

    return run;
}

#define EXPECT_PEER_SUCCEEDS(...)                                                         \
    do                                                                                    \
    {                                                                                     \
        const auto run = runPeer (juce::StringArray { __VA_ARGS__ });                     \
        ASSERT_TRUE (run.started);                                                        \
        ASSERT_EQ (run.exitCode, 0) << run.output;                                        \
    } while (false)

// Every preset of the bank as a fresh instance reads it: name and the owner stored with it.
juce::StringArray presetsReadBack (const juce::File& user, const juce::String& bankName)
{
    auto store = freshStore ({}, user);
    const int bank = peer::bankNamed (*store, bankName);
    juce::StringArray result;

    for (int i = 0; bank >= 0 && i < store->getPresetCount (bank); ++i)
        result.add (store->getPresetName (bank, i) + "=" + store->getPresetParams (bank, i).getProperty ("Owner", {}).toString());

    return result;
}

// Every sequence as a fresh library reads it, marked when its contents are not those saved
// under its name (a renamed one: under its name before " renamed").
juce::StringArray sequencesReadBack (const juce::File& userRoot)
{
    SequenceLibrary library;
    library.rescan ({}, userRoot);
    juce::StringArray result;

    for (int i = 0; i < library.size(); ++i)
    {
        Sequence s;
        const auto& name = library.getInfos()[(size_t) i].name;
        const auto savedAs = name.upToFirstOccurrenceOf (" renamed", false, false);
        result.add (name + (library.readSequence (i, s) && s == peer::sequenceFor (savedAs) ? "" : " (not as saved)"));
    }

    return result;
}
} // namespace

TEST (TwoProcessBanks, APresetChangeAfterAnotherProcessRewroteTheBankKeepsEveryPreset)
{
    // The other process writes three presets, this one scans, the other renames one, and
    // then this one, holding the directory it scanned, makes its change.
    struct Case
    {
        const char* what;
        std::function<bool (SharedPresets&, int bank, juce::String&)> change;
        juce::StringArray expected; // as read back: name=owner
        juce::String refusal;       // empty: the change succeeds
        juce::String bankAfter = "Shared";
    };

    const Case cases[] = {
        { "add", [] (SharedPresets& s, int b, juce::String& e) { return s.addPreset (b, "Mine", peer::presetParams ("Mine"), e); },
          { "One=One", "Two renamed=Two", "Three=Three", "Mine=Mine" }, {} },
        { "rename a preset read before", [] (SharedPresets& s, int b, juce::String& e) { return s.renamePreset (b, 0, "One renamed", e); },
          { "One renamed=One", "Two renamed=Two", "Three=Three" }, {} },
        { "overwrite", [] (SharedPresets& s, int b, juce::String& e) { return s.overwritePreset (b, 2, peer::presetParams ("Mine"), e); },
          { "One=One", "Two renamed=Two", "Three=Mine" }, {} },
        { "rename the bank", [] (SharedPresets& s, int b, juce::String& e) { return s.renameBank (b, "Ours", e); },
          { "One=One", "Two renamed=Two", "Three=Three" }, {}, "Ours" },
        { "delete the preset the other renamed", [] (SharedPresets& s, int b, juce::String& e) { return s.deletePreset (b, 1, e); },
          { "One=One", "Two renamed=Two", "Three=Three" },
          "Preset \"Two\" is no longer in bank \"Shared\": another program changed the bank." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto user = temp / "user";
        const auto bankFile = user / "Shared.orv";

        EXPECT_PEER_SUCCEEDS ("presets", "add", user.getFullPathName(), "Shared", "One", "Two", "Three");
        auto store = freshStore ({}, user);
        const int bank = peer::bankNamed (*store, "Shared");
        ASSERT_GE (bank, 0);
        ASSERT_EQ (store->readPreset (bank, 0).getProperty ("name", {}).toString(), "One"); // cached before the rewrite

        EXPECT_PEER_SUCCEEDS ("presets", "rename", user.getFullPathName(), "Shared", "Two", "Two renamed");
        const auto afterOther = fileBytes (bankFile);

        // Presets not read yet still read as themselves through the directory held.
        EXPECT_EQ (store->getPresetParams (bank, 2).getProperty ("Owner", {}).toString(), "Three");
        EXPECT_TRUE (store->readPreset (bank, 1).isVoid()); // "Two" is gone from the file

        juce::String error;
        const bool changed = c.change (*store, bank, error);

        if (c.refusal.isEmpty())
        {
            EXPECT_TRUE (changed) << error;
        }
        else
        {
            EXPECT_FALSE (changed);
            EXPECT_EQ (error, c.refusal);
            EXPECT_EQ (fileBytes (bankFile), afterOther);
        }

        EXPECT_EQ (presetsReadBack (user, c.bankAfter), c.expected);

        // This instance now shows the bank as it is on disk.
        juce::StringArray shown;

        for (int i = 0; i < store->getPresetCount (bank); ++i)
            shown.add (store->getPresetName (bank, i));

        juce::StringArray expectedNames;

        for (const auto& e : c.expected)
            expectedNames.add (e.upToFirstOccurrenceOf ("=", false, false));

        EXPECT_EQ (shown, expectedNames);
    }
}

TEST (TwoProcessBanks, ASequenceSaveAfterAnotherProcessRewroteTheUserBankKeepsEverySequence)
{
    TempFolder temp;
    const auto userRoot = temp / "user";

    EXPECT_PEER_SUCCEEDS ("sequences", "save", userRoot.getFullPathName(), "One", "Two", "Three");
    SequenceLibrary library;
    library.rescan ({}, userRoot);
    ASSERT_EQ (library.size(), 3);

    EXPECT_PEER_SUCCEEDS ("sequences", "rename", userRoot.getFullPathName(), "One", "One renamed");

    // The catalogue held names "Three" at the place of the third blob written before.
    Sequence three;
    ASSERT_TRUE (library.readSequence (library.indexOf ("Three"), three));
    EXPECT_EQ (three, peer::sequenceFor ("Three"));

    juce::String name = "Mine", error;
    ASSERT_TRUE (library.saveUserSequence (name, "", peer::sequenceFor ("Mine"), error)) << error;
    EXPECT_EQ (sequencesReadBack (userRoot), juce::StringArray ({ "One renamed", "Two", "Three", "Mine" }));

    // A rename of what the other process already renamed is refused and changes nothing.
    const auto before = fileBytes (userRoot / "Sequences" / "My Sequences.orv");
    EXPECT_PEER_SUCCEEDS ("sequences", "rename", userRoot.getFullPathName(), "Two", "Two renamed");
    const auto afterOther = fileBytes (userRoot / "Sequences" / "My Sequences.orv");
    EXPECT_NE (before, afterOther);
    name = "Mine too";
    EXPECT_FALSE (library.renameUserSequence ("Two", name, error));
    EXPECT_EQ (error, "'Two' is not a user sequence");
    EXPECT_EQ (fileBytes (userRoot / "Sequences" / "My Sequences.orv"), afterOther);
}

TEST (TwoProcessBanks, TwoProcessesChangingOneBankAtOnceLoseNothing)
{
    TempFolder temp;
    const auto user = temp / "user";
    const auto userRoot = temp / "root";
    constexpr int each = 60;

    // Presets: the peer adds its presets while this process adds its own to the same bank.
    {
        EXPECT_PEER_SUCCEEDS ("presets", "add", user.getFullPathName(), "Shared", "First");
        auto store = freshStore ({}, user);
        const int bank = peer::bankNamed (*store, "Shared");
        ASSERT_GE (bank, 0);

        juce::ChildProcess other;
        const auto before = fileBytes (user / "Shared.orv");
        ASSERT_TRUE (other.start (peerCommand ({ "presets", "add-many", user.getFullPathName(), "Shared", "Theirs",
                                                 juce::String (each) })));
        ASSERT_TRUE (waitForChange (user / "Shared.orv", before));
        juce::String error;

        for (int i = 0; i < each; ++i)
        {
            const auto name = "Ours " + juce::String (i);
            ASSERT_TRUE (store->addPreset (bank, name, peer::presetParams (name), error)) << error;
        }

        const auto output = other.readAllProcessOutput();
        ASSERT_EQ (other.getExitCode(), 0u) << output;

        juce::StringArray expected { "First=First" };

        for (int i = 0; i < each; ++i)
            expected.addArray ({ "Ours " + juce::String (i) + "=Ours " + juce::String (i),
                                 "Theirs " + juce::String (i) + "=Theirs " + juce::String (i) });

        EXPECT_EQ (differences (presetsReadBack (user, "Shared"), expected), "");
    }

    // Sequences: the same with the user sequence bank.
    {
        juce::ChildProcess other;
        ASSERT_TRUE (other.start (peerCommand ({ "sequences", "save-many", userRoot.getFullPathName(), "Theirs",
                                                 juce::String (each) })));
        SequenceLibrary library;
        library.rescan ({}, userRoot);
        ASSERT_TRUE (waitForChange (userRoot / "Sequences" / "My Sequences.orv", {}));
        juce::String error;

        for (int i = 0; i < each; ++i)
        {
            auto name = "Ours " + juce::String (i);
            ASSERT_TRUE (library.saveUserSequence (name, "", peer::sequenceFor (name), error)) << error;
        }

        const auto output = other.readAllProcessOutput();
        ASSERT_EQ (other.getExitCode(), 0u) << output;

        juce::StringArray expected;

        for (int i = 0; i < each; ++i)
            expected.addArray ({ "Ours " + juce::String (i), "Theirs " + juce::String (i) });

        EXPECT_EQ (differences (sequencesReadBack (userRoot), expected), "");
    }
}

TEST (TwoProcessBanks, EachProcessGetsItsTurnWhileTheOtherChangesTheBankWithoutPause)
{
    // The peer starts its next change of the bank the moment the last one ends, until this
    // process has made all of its own: each of ours must still get its turn within the wait
    // for the bank, and every change of both sides reads back.
    struct Case
    {
        const char* what;
        std::function<juce::StringArray (const juce::File& folder, const juce::File& stopFile)> peerArgs;
        juce::String bankPath; // under the folder
        // A long-lived instance of this process on the folder: makes one change under a name.
        std::function<std::function<bool (const juce::String&, juce::String&)> (const juce::File& folder)> open;
        std::function<juce::StringArray (const juce::File& folder)> readBack;
        std::function<juce::String (const juce::String& name)> readsBackAs;
    };

    const Case cases[] = {
        { "presets",
          [] (const juce::File& f, const juce::File& stop)
          { return juce::StringArray { "presets", "add-until", f.getFullPathName(), "Shared", "Theirs", stop.getFullPathName() }; },
          "Shared.orv",
          [] (const juce::File& f)
          {
              std::shared_ptr<SharedPresets> store = freshStore ({}, f);
              juce::String error;
              const int bank = store->ensureBank ("Shared", f, error);
              return [store, bank] (const juce::String& name, juce::String& e)
              { return bank >= 0 && store->addPreset (bank, name, peer::presetParams (name), e); };
          },
          [] (const juce::File& f) { return presetsReadBack (f, "Shared"); },
          [] (const juce::String& name) { return name + "=" + name; } },
        { "sequences",
          [] (const juce::File& f, const juce::File& stop)
          { return juce::StringArray { "sequences", "save-until", f.getFullPathName(), "Theirs", stop.getFullPathName() }; },
          "Sequences/My Sequences.orv",
          [] (const juce::File& f)
          {
              auto library = std::make_shared<SequenceLibrary>();
              library->rescan ({}, f);
              return [library] (const juce::String& name, juce::String& e)
              {
                  auto used = name;
                  return library->saveUserSequence (used, "", peer::sequenceFor (name), e) && used == name;
              };
          },
          [] (const juce::File& f) { return sequencesReadBack (f); },
          [] (const juce::String& name) { return name; } },
    };

    constexpr int ours = 60;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto folder = temp / "user";
        const auto stopFile = temp / "stop";
        const auto bankFile = folder.getChildFile (c.bankPath);
        const auto change = c.open (folder);
        const auto before = fileBytes (bankFile);

        juce::ChildProcess other;
        ASSERT_TRUE (other.start (peerCommand (c.peerArgs (folder, stopFile))));
        const bool peerBegan = waitForChange (bankFile, before);

        juce::StringArray expected;
        juce::String error;
        int made = 0;

        while (peerBegan && made < ours)
        {
            const auto name = "Ours " + juce::String (made);

            if (! change (name, error))
                break;

            expected.add (c.readsBackAs (name));
            ++made;
        }

        // The peer stops whatever happened here, so it never outlives the folder.
        ASSERT_TRUE (stopFile.create());
        const auto output = other.readAllProcessOutput();
        ASSERT_TRUE (peerBegan);
        EXPECT_EQ (made, ours) << "change " << made << " of this process: " << error;
        EXPECT_EQ (other.getExitCode(), 0u) << "the peer: " << output;

        if (other.getExitCode() != 0)
            continue;

        const int theirs = output.getIntValue();
        EXPECT_GT (theirs, 0);

        for (int i = 0; i < theirs; ++i)
            expected.add (c.readsBackAs ("Theirs " + juce::String (i)));

        EXPECT_EQ (differences (c.readBack (folder), expected), "");
    }
}

/*
 * Tests SequenceLibrary over a factory root and a user root. Bank files are resource containers
 * that hold a "__META__" JSON catalogue with tag 2 and one blob per sequence with tag 1, written
 * here by writeSequenceBank. The tests cover reading catalogues, user sequences overriding factory
 * ones, unique names, the layout of the user bank after saves, rename, duplicate and delete,
 * concurrent saves, entries passed through unchanged, and refusal to change the bank when it
 * cannot be read, written or locked. LibraryFixture writes a two-sequence factory bank and rescans
 * before each test, and tests that write files directly rescan afterwards.
 */
#include "DataTestHelpers.h"

#include "data/BankFileLock.h"
#include "data/GzipBlock.h"
#include "data/SequenceLibrary.h"
#include "support/ScopedFlockFailure.h"

#include <cerrno>
#include <thread>

namespace
{
// Decodes the literal's bytes as UTF-8 rather than taking each char as one character.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Levels come from Random seeded with seed, so equal arguments give equal sequences for comparing
// read-backs; normalise() is applied before the value is returned.
Sequence makeSequence (int frames, int bins, int seed)
{
    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = 21.533203f;
    s.framePeriod = 5.8f;
    s.beats = 2.0f;
    s.flags = 1;
    s.levels.resize ((size_t) frames * (size_t) bins);
    juce::Random r (seed);

    for (auto& l : s.levels)
        l = (std::uint8_t) r.nextInt (256);

    s.trimStart = 0;
    s.trimEnd = frames;
    s.loopStart = 1;
    s.loopEnd = frames;
    s.loopMode = 2;
    s.normalise();
    return s;
}

struct BankSequence
{
    // By default the entry name is generated, the loop_mode key is left out and a blob is written.
    BankSequence (const juce::String& n, const Sequence& s, const juce::String& e = {}, const juce::var& mode = {}, bool blob = true)
        : name (n), sequence (s), entry (e), loopMode (mode), writeBlob (blob)
    {
    }

    juce::String name;
    Sequence sequence;
    juce::String entry;               // empty: "s<index>"
    juce::var loopMode = juce::var(); // void: key absent
    // False lists the record but writes no blob for its entry.
    bool writeBlob = true;
};

// Builds one catalogue record. Every record gets "step": true and a description of "about "
// followed by the name.
juce::var record (const BankSequence& b, const juce::String& entry)
{
    auto r = jsonObject ({ { "name", b.name }, { "description", "about " + b.name }, { "entry", entry },
                           { "frames", b.sequence.frames }, { "bins", b.sequence.bins }, { "bin_hz", (double) b.sequence.binSpacing },
                           { "frame_ms", (double) b.sequence.framePeriod }, { "beats", (double) b.sequence.beats }, { "step", true } });

    if (! b.loopMode.isVoid())
        r.getDynamicObject()->setProperty ("loop_mode", b.loopMode.isString() ? juce::var() : b.loopMode);

    return r;
}

// A sequence bank; a loop mode given as the text "null" is stored as JSON null.
void writeSequenceBank (const juce::File& file, const std::vector<BankSequence>& sequences, int version = 2,
                        const juce::String& kind = "orvane_sequence_bank")
{
    juce::Array<juce::var> records;
    juce::Array<ResourceItem> items;

    for (size_t i = 0; i < sequences.size(); ++i)
    {
        // Entries without a given name become "s0", "s1", and so on, by position.
        const auto entry = sequences[i].entry.isNotEmpty() ? sequences[i].entry : "s" + juce::String ((int) i);
        records.add (record (sequences[i], entry));

        if (sequences[i].writeBlob)
            items.add (makeItem (entry, sequences[i].sequence.writeBlob(), 1));
    }

    // The catalogue is put first in the directory, with tag 2, after the blobs have been gathered.
    items.insert (0, makeItem ("__META__", jsonBlock (jsonObject ({ { "kind", kind }, { "format_version", version },
                                                                     { "sequences", records } })), 2));
    // The Sequences folder may not exist yet.
    file.getParentDirectory().createDirectory();
    writeContainerOrFail (file, items);
}

struct LibraryFixture : ::testing::Test
{
    TempFolder temp;
    juce::File factory = temp / "factory", user = temp / "user";
    juce::File factoryBank = factory / "Sequences" / "Factory.orv";
    juce::File userBank = user / "Sequences" / "My Sequences.orv";
    SequenceLibrary library;
    juce::String error;

    void SetUp() override
    {
        // "Pad" and "Voice" are the factory sequences that later tests compare against and
        // name-clash with.
        writeSequenceBank (factoryBank, { { "Pad", makeSequence (4, 8, 1) }, { "Voice", makeSequence (3, 5, 2) } });
        library.rescan (factory, user);
        ASSERT_EQ (library.size(), 2);
    }

    // The name is passed by reference and may be changed to make it unique; the name actually used
    // is returned.
    juce::String save (const juce::String& name, const Sequence& s, SequenceLibrary& into)
    {
        auto used = name;
        EXPECT_TRUE (into.saveUserSequence (used, "saved", s, error)) << error;
        return used;
    }

    juce::String save (const juce::String& name, const Sequence& s) { return save (name, s, library); }

    Sequence read (const SequenceLibrary& from, const juce::String& name) const
    {
        Sequence s;
        EXPECT_TRUE (from.readSequence (from.indexOf (name), s)) << name;
        return s;
    }

    // The user bank's catalogue as stored.
    juce::var catalogue() const
    {
        // No check on open: if it fails, readEntry gives an empty block and parsing that gives a
        // void var.
        ResourceFile rf;
        juce::String e;
        rf.open (userBank.getFullPathName(), e);
        return juce::JSON::parse (rf.readEntry ("__META__").toString());
    }
};
} // namespace

TEST_F (LibraryFixture, ReadsCatalogueRecordsAndBlobs)
{
    // A version-1 bank covering an absent loop mode, a null one, a 0 one and a record without a
    // blob, then a version-3 bank, a bank of another kind and a file that is not a container.
    writeSequenceBank (factory / "Sequences" / "Old.orv",
                       { { "V1", makeSequence (2, 3, 3), {}, juce::var() }, { "Null", makeSequence (2, 3, 4), {}, "null" },
                         { "Once", makeSequence (2, 3, 5), {}, 0 }, { "NoBlob", makeSequence (2, 3, 6), {}, 1, false } },
                       1);
    writeSequenceBank (factory / "Sequences" / "Future.orv", { { "V3", makeSequence (2, 3, 7) } }, 3);
    writeSequenceBank (factory / "Sequences" / "Voices.orv", { { "Alien", makeSequence (2, 3, 8) } }, 2, "orvane_voice_bank");
    (factory / "Sequences" / "junk.orv").replaceWithText ("junk");
    library.rescan (factory, user);

    // Only Factory.orv and Old.orv count as banks; the other three files are skipped.
    EXPECT_EQ (library.getBanks().size(), 2u);
    EXPECT_EQ (library.indexOf ("V3"), -1);
    EXPECT_EQ (library.indexOf ("Alien"), -1);

    const auto* v1 = library.getInfo (library.indexOf ("V1"));
    ASSERT_NE (v1, nullptr);
    EXPECT_EQ (v1->loopMode, 1); // absent
    // Both JSON null and 0 give loop mode 0.
    EXPECT_EQ (library.getInfo (library.indexOf ("Null"))->loopMode, 0);
    EXPECT_EQ (library.getInfo (library.indexOf ("Once"))->loopMode, 0);
    EXPECT_TRUE (v1->factory);
    EXPECT_TRUE (v1->step);
    EXPECT_EQ (v1->frames, 2);
    EXPECT_EQ (v1->description, "about V1");
    EXPECT_FLOAT_EQ (v1->binSpacing, 21.533203f);

    EXPECT_EQ (read (library, "V1"), makeSequence (2, 3, 3));

    // A record whose blob is missing stays listed but does not read.
    Sequence untouched = makeSequence (1, 2, 9), copy = untouched;
    EXPECT_FALSE (library.readSequence (library.indexOf ("NoBlob"), untouched));
    // An index past the end also fails, and neither failure touches the sequence passed in.
    EXPECT_FALSE (library.readSequence (99, untouched));
    EXPECT_EQ (untouched, copy);
}

TEST_F (LibraryFixture, AUserSequenceOverridesTheFactoryOneInItsPlace)
{
    const auto mine = makeSequence (6, 8, 11);
    EXPECT_EQ (save ("Pad", mine), "Pad 2"); // saving never takes a listed name

    // A user bank that lists "Pad" itself overrides the factory sequence.
    writeSequenceBank (userBank, { { "Pad", mine } });
    library.rescan (factory, user);
    ASSERT_EQ (library.size(), 2);
    // The user's "Pad" takes index 0, the place the factory one had.
    EXPECT_EQ (library.indexOf ("Pad"), 0);
    EXPECT_FALSE (library.getInfo (0)->factory);
    EXPECT_EQ (read (library, "Pad"), mine);

    // Deleting it brings the factory one back.
    ASSERT_TRUE (library.deleteUserSequence ("Pad", error)) << error;
    EXPECT_TRUE (library.getInfo (library.indexOf ("Pad"))->factory);
    EXPECT_EQ (read (library, "Pad"), makeSequence (4, 8, 1));
}

TEST_F (LibraryFixture, SavingMakesNamesUnique)
{
    const auto s = makeSequence (2, 4, 1);
    EXPECT_EQ (save ("N", s), "N");
    EXPECT_EQ (save ("N 2", s), "N 2");
    // "N" and "N 2" are both taken, so the next free name is "N 3".
    EXPECT_EQ (save ("N", s), "N 3");
    // An empty name falls back to "Recorded/Sequence".
    EXPECT_EQ (save ("", s), "Recorded/Sequence");
    EXPECT_EQ (save ("", s), "Recorded/Sequence 2");
    // Factory names count as taken as well.
    EXPECT_EQ (library.makeUniqueName ("Voice"), "Voice 2");
    EXPECT_EQ (library.makeUniqueName ("Free"), "Free");

    Sequence invalid;
    juce::String name = "X";
    EXPECT_FALSE (library.saveUserSequence (name, "", invalid, error));
    EXPECT_EQ (error, "nothing to save");
    // A refused save leaves the name as it was.
    EXPECT_EQ (name, "X");
}

TEST_F (LibraryFixture, TheUserBankIsWrittenFromPositions)
{
    // The user folder does not exist until the first save creates it.
    EXPECT_FALSE (userBank.getParentDirectory().exists());
    const auto a = makeSequence (3, 4, 1), b = makeSequence (5, 6, 2);
    save ("User/Steps", a);
    save (utf8 ("Cl\xc3\xads/\xe9\x9f\xb3 \xf0\x9f\x8e\xb5 Gro\xc3\x9f"), b);
    // 47 + 2 + 11 = 60 characters; the two long names differ only at characters 47 and 48.
    const auto longName = juce::String::repeatedString ("x", 47) + "AB" + juce::String::repeatedString ("y", 11);
    save (longName, a);
    save (longName.replace ("AB", "CD"), b);

    ResourceFile rf;
    ASSERT_TRUE (rf.open (userBank.getFullPathName(), error)) << error;
    juce::StringArray entries;

    for (const auto& e : rf.getEntries())
    {
        entries.add (e.getName());
        // Tag 2 for the catalogue, 1 for every blob.
        EXPECT_EQ (e.tag, e.getName() == "__META__" ? 2u : 1u);
        EXPECT_TRUE (e.isCompressed());

        // Blobs carried over from earlier saves keep their true size in the directory.
        if (e.getName() != "__META__")
        {
            EXPECT_EQ (e.uncompressedSize, rf.readEntry (e.getName()).getSize()) << e.getName();
        }
    }

    ASSERT_EQ (entries.size(), 5);
    EXPECT_EQ (entries[0], "__META__");
    EXPECT_EQ (entries[1], "sequences/0_user_steps");
    // Each character outside a to z and 0 to 9 becomes one underscore.
    EXPECT_EQ (entries[2], "sequences/1_cl_s_____gro_");
    // "2 " plus the name, lowercased with spaces made underscores, cut to 50 characters: "2_", 47
    // x's, then "a".
    EXPECT_EQ (entries[3], "sequences/" + ("2 " + longName).toLowerCase().replaceCharacter (' ', '_').substring (0, 50));
    // The two entries differ both by the position prefix, 2 against 3, and by the 50th character,
    // a against c.
    EXPECT_NE (entries[3], entries[4]);

    for (const auto& e : entries)
        EXPECT_LE ((int) e.getNumBytesAsUTF8(), 60) << e;

    // The catalogue: version 2, keys in order, laid out over several lines.
    const auto text = rf.readEntry ("__META__").toString();
    EXPECT_TRUE (text.containsChar ('\n'));
    EXPECT_LT (text.indexOf ("\"kind\""), text.indexOf ("\"format_version\""));
    EXPECT_LT (text.indexOf ("\"format_version\""), text.indexOf ("\"sequences\""));
    EXPECT_EQ ((int) catalogue().getProperty ("format_version", {}), 2);
    const auto first = catalogue().getProperty ("sequences", {})[0];
    juce::StringArray keys;

    for (const auto& p : first.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    // Keys are written in this fixed order, and loop_mode is included even though it was never set
    // by hand.
    EXPECT_EQ (keys, juce::StringArray ({ "name", "description", "entry", "frames", "bins", "bin_hz", "frame_ms", "beats", "step", "loop_mode" }));
    // Loop mode 2 comes from makeSequence.
    EXPECT_EQ ((int) first.getProperty ("loop_mode", {}), 2);

    // Everything reads back, names byte for byte.
    SequenceLibrary fresh;
    fresh.rescan (factory, user);
    EXPECT_EQ (read (fresh, utf8 ("Cl\xc3\xads/\xe9\x9f\xb3 \xf0\x9f\x8e\xb5 Gro\xc3\x9f")), b);
    EXPECT_EQ (read (fresh, longName), a);
    EXPECT_EQ (read (fresh, longName.replace ("AB", "CD")), b);
}

TEST_F (LibraryFixture, RenameDuplicateAndDelete)
{
    const auto s = makeSequence (3, 4, 1);
    save ("Mine", s);

    juce::String newName = "Mine";
    // Renaming to the name it already has is accepted and leaves the name unchanged.
    ASSERT_TRUE (library.renameUserSequence ("Mine", newName, error)) << error;
    EXPECT_EQ (newName, "Mine");

    newName = "Pad";
    ASSERT_TRUE (library.renameUserSequence ("Mine", newName, error)) << error;
    // "Pad" is a factory name, so the rename moves on to "Pad 2".
    EXPECT_EQ (newName, "Pad 2");
    EXPECT_EQ (library.indexOf ("Mine"), -1);
    EXPECT_EQ (read (library, "Pad 2"), s);

    newName = "User/Voice";
    ASSERT_TRUE (library.duplicateSequence ("Voice", newName, error)) << error;
    EXPECT_EQ (newName, "User/Voice");
    EXPECT_EQ (read (library, "User/Voice"), read (library, "Voice"));
    // A duplicate keeps the description of its source.
    EXPECT_EQ (library.getInfo (library.indexOf ("User/Voice"))->description, "about Voice");

    newName = "User/Missing";
    EXPECT_FALSE (library.duplicateSequence ("Missing", newName, error));
    EXPECT_EQ (error, "cannot read 'Missing'");

    // A factory sequence cannot be deleted as a user sequence.
    EXPECT_FALSE (library.deleteUserSequence ("Voice", error));
    EXPECT_EQ (error, "'Voice' is not a user sequence");
    newName = "X";
    EXPECT_FALSE (library.renameUserSequence ("Nothing", newName, error));
    EXPECT_EQ (error, "'Nothing' is not a user sequence");

    ASSERT_TRUE (library.deleteUserSequence ("Pad 2", error)) << error;
    EXPECT_EQ (library.indexOf ("Pad 2"), -1);
    EXPECT_GE (library.indexOf ("User/Voice"), 0);
}

TEST_F (LibraryFixture, TwoLibrariesSavingToOneUserBankLoseNothing)
{
    SequenceLibrary other;
    other.rescan (factory, user);

    save ("From A", makeSequence (2, 3, 1), library);
    save ("From B", makeSequence (2, 3, 2), other); // B never rescanned after A's save
    // This library never rescanned, yet the name it picks takes account of what the first library
    // already wrote to disk.
    EXPECT_EQ (save ("From A", makeSequence (2, 3, 3), other), "From A 2");

    juce::String renamed = "B renamed";
    ASSERT_TRUE (other.renameUserSequence ("From B", renamed, error)) << error;

    SequenceLibrary fresh;
    fresh.rescan (factory, user);
    EXPECT_EQ (read (fresh, "From A"), makeSequence (2, 3, 1));
    // The rename by the second library did not drop the first library's save.
    EXPECT_EQ (read (fresh, "B renamed"), makeSequence (2, 3, 2));
    EXPECT_EQ (read (fresh, "From A 2"), makeSequence (2, 3, 3));

    // Saving from many threads at once.
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([this, t]
                              {
                                  SequenceLibrary mine;
                                  mine.rescan (factory, user);
                                  auto name = "Thread " + juce::String (t);
                                  juce::String e;
                                  mine.saveUserSequence (name, "", makeSequence (2, 3, 10 + t), e);
                              });

    for (auto& t : threads)
        t.join();

    fresh.rescan (factory, user);
    // 2 factory sequences, 3 saved earlier and 4 from the threads: none of the concurrent saves is
    // lost.
    EXPECT_EQ (fresh.size(), 2 + 3 + 4);
}

TEST_F (LibraryFixture, SequencesHiddenByALaterBankAreKept)
{
    // "Shared" is listed in both user banks; the listing in Other.orv is the one the library uses.
    writeSequenceBank (userBank, { { "Shared", makeSequence (2, 3, 1) }, { "Own", makeSequence (2, 3, 2) } });
    writeSequenceBank (user / "Sequences" / "Other.orv", { { "Shared", makeSequence (2, 3, 3) } });
    library.rescan (factory, user);

    save ("New", makeSequence (2, 3, 4));

    juce::StringArray names;
    const auto stored = catalogue();

    for (const auto& r : *stored.getProperty ("sequences", {}).getArray())
        names.add (r.getProperty ("name", {}).toString());

    // The save rewrote My Sequences.orv with its hidden "Shared" record still in place and the new
    // record appended last.
    EXPECT_EQ (names, juce::StringArray ({ "Shared", "Own", "New" }));

    // "Shared" as listed lives in the other file: it is not the user's to delete.
    EXPECT_FALSE (library.deleteUserSequence ("Shared", error));
    EXPECT_EQ (error, "'Shared' is not a user sequence");
}

TEST_F (LibraryFixture, AnUnreadableUserBankRefusesEveryChange)
{
    save ("Good", makeSequence (2, 3, 1));
    // "Lost" is listed without a blob, which makes the user bank unreadable for every rewrite.
    writeSequenceBank (userBank, { { "Good", makeSequence (2, 3, 1) }, { "Lost", makeSequence (2, 3, 2), {}, juce::var(), false } });
    library.rescan (factory, user);
    const auto before = fileBytes (userBank);

    juce::String name = "X";
    EXPECT_FALSE (library.saveUserSequence (name, "", makeSequence (2, 3, 3), error));
    // Save and duplicate name the bank file, while delete and rename name the user sequence bank.
    EXPECT_EQ (error, "cannot read " + userBank.getFullPathName());
    name = "Y";
    EXPECT_FALSE (library.duplicateSequence ("Pad", name, error));
    EXPECT_EQ (error, "cannot read " + userBank.getFullPathName());
    EXPECT_FALSE (library.deleteUserSequence ("Good", error));
    EXPECT_EQ (error, "cannot read the user sequence bank");
    name = "Z";
    EXPECT_FALSE (library.renameUserSequence ("Good", name, error));
    EXPECT_EQ (error, "cannot read the user sequence bank");

    // Nor is a user bank of an unknown version rewritten.
    writeSequenceBank (userBank, { { "Future", makeSequence (2, 3, 1) } }, 3);
    const auto future = fileBytes (userBank);
    name = "X";
    EXPECT_FALSE (library.saveUserSequence (name, "", makeSequence (2, 3, 3), error));

    // The version-3 bank is left byte for byte as it was.
    EXPECT_EQ (fileBytes (userBank), future);
    // The two snapshots differ, so the equality above is not trivially true.
    EXPECT_NE (before, future);
}

TEST_F (LibraryFixture, OtherSequencesPassThroughASaveAsStoredWithoutBeingDecoded)
{
    const auto good = makeSequence (2, 3, 1);
    juce::MemoryBlock compressed;
    ASSERT_TRUE (gzipCompressBlock (good.writeBlob(), compressed));
    auto damagedEnd = compressed;
    damagedEnd[damagedEnd.getSize() - 3] ^= 0x5a; // the length trailer: only a full decode sees it
    juce::MemoryBlock emptyStream;
    ASSERT_TRUE (gzipCompressBlock ({}, emptyStream));

    struct Case
    {
        const char* what;
        juce::MemoryBlock stored;
        std::uint32_t flags;
        bool kept; // false: every save is refused
    };

    // The first two are copied without decoding, so damage that only a full decode would find
    // passes through. An empty stream and an empty entry make every save fail.
    for (const auto& c : { Case { "compressed", compressed, 1, true }, Case { "damaged at its end", damagedEnd, 1, true },
                           Case { "an empty stream", emptyStream, 1, false }, Case { "empty", {}, 0, false } })
    {
        SCOPED_TRACE (c.what);
        juce::Array<ResourceItem> items;
        items.add (makeItem ("__META__", jsonBlock (jsonObject ({ { "kind", "orvane_sequence_bank" }, { "format_version", 2 },
                                                                  { "sequences", juce::Array<juce::var> { record ({ "Other", good }, "o") } } })),
                             2));
        auto other = makeItem ("o", c.stored, 1);
        // Stored as given, with the given flags and an uncompressed size of 12345 that does not
        // match the real one; a save must carry all three over unchanged.
        other.storedAsIs = true;
        other.storedFlags = c.flags;
        other.storedUncompressedSize = 12345;
        items.add (other);
        userBank.getParentDirectory().createDirectory();
        writeContainerOrFail (userBank, items);
        library.rescan (factory, user);
        const auto before = fileBytes (userBank);

        juce::String name = "New";
        const bool saved = library.saveUserSequence (name, "", makeSequence (2, 3, 2), error);
        EXPECT_EQ (saved, c.kept) << error;

        if (! c.kept)
        {
            EXPECT_EQ (error, "cannot read " + userBank.getFullPathName());
            EXPECT_EQ (fileBytes (userBank), before);
            continue;
        }

        ResourceFile rf;
        ASSERT_TRUE (rf.open (userBank.getFullPathName(), error)) << error;
        const int index = rf.findEntry (library.getInfo (library.indexOf ("Other"))->entryName);
        ASSERT_GE (index, 0);
        juce::MemoryBlock stored;
        ASSERT_TRUE (rf.readStoredAt (index, stored));
        EXPECT_EQ (stored, c.stored);
        EXPECT_EQ (rf.getEntries()[(size_t) index].flags, c.flags);
        EXPECT_EQ (rf.getEntries()[(size_t) index].uncompressedSize, 12345u);
        EXPECT_EQ (read (library, "New"), makeSequence (2, 3, 2));
    }
}

TEST_F (LibraryFixture, AFailedWriteChangesNothing)
{
    save ("Kept", makeSequence (2, 3, 1));
    const auto before = fileBytes (userBank);
    juce::String name = "New";
    {
        const ScopedFileSizeLimit fullDisk (8);
        // Confirms the limit took effect, so the failures below come from the write and not from
        // the test setup.
        ASSERT_TRUE (fullDisk.ok);
        EXPECT_FALSE (library.saveUserSequence (name, "", makeSequence (2, 3, 2), error));
        EXPECT_TRUE (error.startsWith ("Cannot write the complete file: ")) << error;
        // A failed save leaves the name as it was.
        EXPECT_EQ (name, "New");
        name = "Renamed";
        EXPECT_FALSE (library.renameUserSequence ("Kept", name, error));
        EXPECT_FALSE (library.deleteUserSequence ("Kept", error));
    }

    EXPECT_EQ (fileBytes (userBank), before);
    // The bank and the in-memory list are both unchanged: 2 factory sequences plus "Kept".
    EXPECT_EQ (library.size(), 3);
    EXPECT_GE (library.indexOf ("Kept"), 0);
    EXPECT_EQ (library.indexOf ("New"), -1);
}

TEST_F (LibraryFixture, AReadOnlyLockFileTheFileSystemWillNotLockRefusesEveryChange)
{
    // The user bank's lock file left read-only on NFS, which locks only descriptors open for
    // writing: another process may hold the lock, so the bank is not rewritten.
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens read-only files for writing";

    save ("Kept", makeSequence (2, 3, 1));
    const auto before = fileBytes (userBank);
    const auto lockFile = BankFileLock::lockFileFor (userBank);
    ASSERT_TRUE (lockFile.setReadOnly (true));

    // The message names the lock file and the system text for EBADF.
    const juce::String refusal = "the user sequence bank cannot be locked for writing ('" + lockFile.getFullPathName()
                                 + "': Bad file descriptor); nothing was written";
    // Makes locking fail with EBADF on descriptors opened read-only.
    const ScopedFlockFailure nfs (ScopedFlockFailure::On::readOnlyDescriptors, EBADF);

    juce::String name = "New";
    EXPECT_FALSE (library.saveUserSequence (name, "", makeSequence (2, 3, 2), error));
    EXPECT_EQ (error, refusal);
    EXPECT_EQ (name, "New");
    name = "Copy";
    EXPECT_FALSE (library.duplicateSequence ("Pad", name, error));
    EXPECT_EQ (error, refusal);
    name = "Renamed";
    EXPECT_FALSE (library.renameUserSequence ("Kept", name, error));
    EXPECT_EQ (error, refusal);
    EXPECT_FALSE (library.replaceUserSequence ("Kept", makeSequence (2, 3, 3), error));
    EXPECT_EQ (error, refusal);
    EXPECT_FALSE (library.deleteUserSequence ("Kept", error));
    EXPECT_EQ (error, refusal);

    // None of the five changes touched the bank or the in-memory list.
    EXPECT_EQ (fileBytes (userBank), before);
    EXPECT_EQ (library.size(), 3);
    EXPECT_GE (library.indexOf ("Kept"), 0);
    EXPECT_EQ (library.indexOf ("New"), -1);
}

TEST (SequenceLibrary, WithoutAUserRootNothingIsSaved)
{
    TempFolder temp;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The working directory is moved to the empty temp folder, so any file a save wrote to a
    // relative path would show up there.
    temp.folder.setAsCurrentWorkingDirectory();

    SequenceLibrary library;
    library.rescan ({}, {});
    // Empty roots give no user bank file.
    EXPECT_EQ (library.getUserBankFile(), juce::File());

    juce::String name = "A", error;
    EXPECT_FALSE (library.saveUserSequence (name, "", makeSequence (2, 3, 1), error));
    EXPECT_FALSE (error.isEmpty());

    cwd.setAsCurrentWorkingDirectory();
    // Checked after the working directory is restored: the temp folder stayed empty.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (SequenceLibrary, EntryNamesAreShortAsciiAndLeadWithThePosition)
{
    EXPECT_EQ (SequenceLibrary::sequenceEntryName (0, "User/Steps"), "sequences/0_user_steps");
    // The position leads, and the letters are lowercased with "-" and " " each turned into "_".
    EXPECT_EQ (SequenceLibrary::sequenceEntryName (12, "A-b C"), "sequences/12_a_b_c");

    const auto name = SequenceLibrary::sequenceEntryName (3, juce::String::repeatedString (utf8 ("\xe9\x9f\xb3"), 60));
    // "sequences/3_" is 12 characters, so 48 underscores bring the name to 60 and the rest of the
    // 60 characters are cut off.
    EXPECT_EQ (name, "sequences/3_" + juce::String::repeatedString ("_", 48));
    EXPECT_TRUE (name.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_/"));
}

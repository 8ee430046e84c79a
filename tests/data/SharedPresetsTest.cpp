/*
 * Tests SharedPresets, a store of preset banks kept as .orv container files, with read-only banks
 * from a factory folder and writable ones from a user folder. Each change goes straight to the
 * bank's file, so tests check the result through reread, a fresh store over the same folders, and
 * through raw file bytes. A refused change must leave its message in error and leave the files
 * unchanged. Failing writes are simulated with ScopedFileSizeLimit and failing locks with
 * ScopedFlockFailure. Other tests cover folders formed by "/" in preset names, copies, unique
 * names, and making, importing and exporting bank files.
 */
#include "PresetTestHelpers.h"
#include "data/BankFileLock.h"
#include "support/ScopedFlockFailure.h"

#include <cerrno>
#include <functional>

namespace
{
// A factory bank "Factory" (index 0, read-only) and two user banks, "Mine" (1) and "Other" (2).
struct StoreFixture : ::testing::Test
{
    TempFolder temp;
    juce::File factory = temp / "factory";
    juce::File user = temp / "user";
    std::unique_ptr<SharedPresets> store;
    juce::String error;

    // All three bank files exist before the store is built, so it finds every one of them.
    void SetUp() override
    {
        factory.createDirectory();
        user.createDirectory();
        writeBankFile (factory / "Factory.orv", "Factory", { presetObject ("Bass/Deep", { { "VocAtt", "1" } }) });
        writeBankFile (user / "Mine.orv", "Mine", {});
        writeBankFile (user / "Other.orv", "Other", {});
        store = freshStore (factory, user);
        ASSERT_EQ (store->getNumBanks(), 3);
    }

    // The store a new instance would see.
    std::unique_ptr<SharedPresets> reread() const { return freshStore (factory, user); }

    // Adds a preset with one parameter, VocAtt, stored as text, and reports the store's message if
    // it refuses.
    void add (int bank, const juce::String& name, const char* value = "0.5")
    {
        ASSERT_TRUE (store->addPreset (bank, name, pairs ({ { "VocAtt", value } }), error)) << error;
    }

    // Returns preset names in index order; an unknown bank gives an empty list, because its count
    // is 0.
    juce::StringArray names (const SharedPresets& s, int bank) const
    {
        juce::StringArray result;

        for (int i = 0; i < s.getPresetCount (bank); ++i)
            result.add (s.getPresetName (bank, i));

        return result;
    }
};
} // namespace

TEST_F (StoreFixture, PresetChangesAreOnDiskForTheNextInstance)
{
    // Bank 1 then holds Init, Leads/Glass and Leads/Soft at 0 to 2, and the overwrite, rename and
    // delete below each change one of them.
    add (1, "Init", "0.1");
    add (1, "Leads/Glass", "0.2");
    add (1, "Leads/Soft", "0.3");

    auto extended = store->readPreset (1, 0);
    ASSERT_TRUE (store->overwritePreset (1, 0, pairs ({ { "VocAtt", "0.9" }, { "VocRel", "2" } }), error)) << error;
    ASSERT_TRUE (store->renamePreset (1, 1, "Pads/Glass", error)) << error;
    ASSERT_TRUE (store->deletePreset (1, 2, error)) << error;

    auto next = reread();
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "Init", "Pads/Glass" }));
    const auto init = next->readPreset (1, 0);
    EXPECT_EQ (init.getProperty ("name", {}).toString(), "Init");
    EXPECT_EQ (init.getProperty ("params", {}).getProperty ("VocAtt", {}).toString(), "0.9");
    EXPECT_EQ (init.getProperty ("params", {}).getProperty ("VocRel", {}).toString(), "2");
    EXPECT_EQ (next->readPreset (1, 1).getProperty ("name", {}).toString(), "Pads/Glass");

    // Pairs keep their order, and every value is stored as text.
    const auto text = juce::JSON::toString (init, true);
    EXPECT_TRUE (text.contains ("{\"VocAtt\": \"0.9\", \"VocRel\": \"2\"}")) << text;
}

TEST_F (StoreFixture, OverwriteDropsKeysButRenameKeepsThem)
{
    // The unknown key "extra" shows what each change keeps. Rename alters only the name, while
    // overwrite replaces the object with a name and params, so the old name "A" stays but "extra"
    // is lost.
    auto object = presetObject ("A", { { "k", "1" } });
    object.getDynamicObject()->setProperty ("extra", "x");
    writeBankFile (user / "Mine.orv", "Mine", { object, object });
    store = reread();

    ASSERT_TRUE (store->renamePreset (1, 0, "Renamed", error)) << error;
    ASSERT_TRUE (store->overwritePreset (1, 1, pairs ({ { "k", "2" } }), error)) << error;

    auto next = reread();
    EXPECT_EQ (next->readPreset (1, 0).getProperty ("extra", {}).toString(), "x");
    EXPECT_EQ (next->readPreset (1, 0).getProperty ("name", {}).toString(), "Renamed");
    EXPECT_FALSE (next->readPreset (1, 1).getDynamicObject()->hasProperty ("extra"));
    EXPECT_EQ (next->readPreset (1, 1).getProperty ("name", {}).toString(), "A");
}

TEST_F (StoreFixture, WhatReadersGetIsTheirsToChange)
{
    add (1, "A", "0.1");
    add (1, "B", "0.2");
    store = reread(); // read from the file, not from what was added

    // A caller that edits what it was given changes neither the store nor the next write.
    auto params = store->getPresetParams (1, 0);
    params.getDynamicObject()->setProperty ("VocAtt", "edited");
    auto preset = store->readPreset (1, 1);
    preset.getDynamicObject()->setProperty ("name", "edited");
    preset.getProperty ("params", {}).getDynamicObject()->setProperty ("VocAtt", "edited");

    // The store still returns 0.1 and 0.2, so getPresetParams and readPreset hand out copies, not
    // the objects the store holds.
    EXPECT_EQ (store->getPresetParams (1, 0).getProperty ("VocAtt", {}).toString(), "0.1");
    EXPECT_EQ (store->readPreset (1, 1).getProperty ("params", {}).getProperty ("VocAtt", {}).toString(), "0.2");

    // Adding C makes the store write the bank again; the values read back show the callers' edits
    // never reached the file.
    add (1, "C");
    auto next = reread();
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (next->getPresetParams (1, 0).getProperty ("VocAtt", {}).toString(), "0.1");
    EXPECT_EQ (next->readPreset (1, 1).getProperty ("name", {}).toString(), "B");
    EXPECT_EQ (next->getPresetParams (1, 1).getProperty ("VocAtt", {}).toString(), "0.2");
}

TEST_F (StoreFixture, ABankFileReplacedByAnotherWriterIsReadAgainBeforeAChange)
{
    add (1, "Mine");
    const auto file = user / "Mine.orv";

    // Something that is no bank: every change is refused and the file left alone.
    writeContainerOrFail (file, { makeTextItem ("not", "a bank") });
    // Saved so the test can show that refused changes leave these exact bytes.
    const auto foreign = fileBytes (file);
    EXPECT_FALSE (store->addPreset (1, "New", {}, error));
    EXPECT_EQ (error, "Bank \"Mine\" was changed by another program and can no longer be read.");
    EXPECT_FALSE (store->renamePreset (1, 0, "Renamed", error));
    EXPECT_EQ (fileBytes (file), foreign);

    // A bank again: the change applies to what it holds now.
    writeBankFile (file, "Theirs", { presetObject ("Theirs", { { "VocAtt", "0.7" } }) });
    // A query does not read the file again, so it still returns the old 0.5. The add that follows
    // does read it, which puts New after Theirs and takes the bank name Theirs from the file.
    EXPECT_EQ (store->getPresetParams (1, 0).getProperty ("VocAtt", {}).toString(), "0.5"); // read before
    add (1, "New");
    EXPECT_EQ (names (*store, 1), juce::StringArray ({ "Theirs", "New" }));
    EXPECT_EQ (store->getBankName (1), "Theirs");

    auto next = reread();
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "Theirs", "New" }));
    EXPECT_EQ (next->getPresetParams (1, 0).getProperty ("VocAtt", {}).toString(), "0.7");
}

TEST_F (StoreFixture, QueriesAndUniqueNames)
{
    // Bank 1 then holds the presets Lead, Lead 2 and New Folder 2, plus the folder New Folder.
    add (1, "Lead");
    add (1, "Lead 2");
    add (1, "New Folder 2");
    ASSERT_TRUE (store->createFolder (1, "New Folder", error)) << error;

    // Lead and Lead 2 are taken, so the first free number is 3.
    EXPECT_EQ (store->makeUniquePresetName (1, "Lead"), "Lead 3");
    EXPECT_EQ (store->makeUniquePresetName (1, "Pad"), "Pad");
    EXPECT_EQ (store->makeUniquePresetName (1, "New Folder"), "New Folder"); // folders do not count
    // Folder names must avoid preset names as well as folders: New Folder is a folder and New
    // Folder 2 a preset, so 3 comes next.
    EXPECT_EQ (store->makeUniqueFolderName (1, "New Folder"), "New Folder 3");
    EXPECT_EQ (store->makeUniqueFolderName (1, "Free"), "Free");
    // The index names a bank to leave out of the check, so bank 1 may keep its own name; -1 leaves
    // none out.
    EXPECT_EQ (store->makeUniqueBankName ("Mine", -1), "Mine 2");
    EXPECT_EQ (store->makeUniqueBankName ("Mine", 1), "Mine");

    // Names match case-sensitively, and an unknown bank or name gives -1. locatePreset looks a
    // bank up by name and gives -1, -1 if either part is missing.
    EXPECT_EQ (store->indexOfPreset (1, "Lead 2"), 1);
    EXPECT_EQ (store->indexOfPreset (1, "lead 2"), -1);
    EXPECT_EQ (store->indexOfPreset (7, "Lead"), -1);
    EXPECT_EQ (store->locatePreset ("Mine", "Lead 2"), std::make_pair (1, 1));
    EXPECT_EQ (store->locatePreset ("Factory", "Bass/Deep"), std::make_pair (0, 0));
    EXPECT_EQ (store->locatePreset ("Other", "Lead"), std::make_pair (-1, -1));

    // Indices out of range give empty, false, zero or void results rather than failing.
    EXPECT_EQ (store->getBankName (9), "");
    EXPECT_FALSE (store->isBankWritable (-1));
    EXPECT_EQ (store->getPresetCount (9), 0);
    EXPECT_EQ (store->getPresetName (1, 9), "");
    EXPECT_TRUE (store->getPresetParams (1, 9).isVoid());
}

TEST_F (StoreFixture, FolderTable)
{
    // Indices are A/x 0, A/B/y 1, AB/z 2, A 3 and C/w 4.
    for (const auto* n : { "A/x", "A/B/y", "AB/z", "A", "C/w" })
        add (1, n);

    ASSERT_TRUE (store->createFolder (1, "A/Empty", error)) << error;
    ASSERT_TRUE (store->createFolder (1, "A/Empty", error)) << error; // already there: no change

    // A folder holds presets whose names start with its path and "/", nested ones included, so
    // AB/z and the preset named A are outside A. The empty path stands for the top and gives every
    // preset.
    EXPECT_EQ (store->presetsInFolder (1, "A"), juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (store->presetsInFolder (1, ""), juce::Array<int> ({ 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (store->presetsInFolder (9, "A").isEmpty());
    // Folders also arise from preset paths, not only from createFolder, and A is both a folder and
    // a preset name here.
    EXPECT_TRUE (store->folderExists (1, "A"));
    EXPECT_TRUE (store->folderExists (1, "A/B"));
    EXPECT_TRUE (store->folderExists (1, "AB"));
    EXPECT_FALSE (store->folderExists (1, "A/x")); // a preset, not a folder
    EXPECT_FALSE (store->folderExists (1, ""));
    EXPECT_TRUE (store->presetExists (1, "A"));

    // Moving A to AB is allowed (AB is not inside A); into A/B it is not.
    EXPECT_FALSE (store->moveFolder (1, "A", "A/B", error));
    EXPECT_EQ (error, "Cannot move a folder into itself.");
    // C/w moves into the existing AB and becomes AB/w, keeping index 4.
    ASSERT_TRUE (store->moveFolder (1, "C", "AB", error)) << error;
    EXPECT_EQ (store->getPresetName (1, 4), "AB/w");

    // Deleting A removes A/x, A/B/y and A/Empty but keeps the preset A and AB/z.
    ASSERT_TRUE (store->deleteFolder (1, "A", error)) << error;

    auto next = reread();
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "AB/z", "A", "AB/w" }));
    // getFolders does not list folders that exist only through preset paths, such as AB.
    EXPECT_TRUE (next->getFolders (1).isEmpty());
}

TEST_F (StoreFixture, MovingAFolderRenamesStoredPresetsReadOrNot)
{
    // Leadsx shares the prefix Leads without a "/", so the move leaves it alone; Leads/Sub is a
    // stored folder of its own.
    writeBankFile (user / "Mine.orv", "Mine", { presetObject ("Leads/Soft", { { "k", "1" } }), presetObject ("Leads/Hard", { { "k", "2" } }),
                                                presetObject ("Leadsx", {}) },
                   { "Leads", "Leads/Sub", "Pads" });
    store = reread();
    // Preset 0 is read and cached and preset 1 is not, yet the stored name of each must follow the
    // move.
    store->readPreset (1, 0); // one read and cached, one not

    ASSERT_TRUE (store->moveFolder (1, "Leads", "Pads", error)) << error;

    auto next = reread();
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "Pads/Soft", "Pads/Hard", "Leadsx" }));
    EXPECT_EQ (next->readPreset (1, 0).getProperty ("name", {}).toString(), "Pads/Soft");
    EXPECT_EQ (next->readPreset (1, 1).getProperty ("name", {}).toString(), "Pads/Hard");
    EXPECT_EQ (next->getFolders (1), juce::StringArray ({ "Pads", "Pads/Sub" })); // duplicates merged, first kept

    ASSERT_TRUE (store->moveFolder (1, "Pads", "Pads", error)); // same path: nothing to do
}

TEST_F (StoreFixture, CopiesBetweenBanks)
{
    // Bank 1 then holds A/one, A/B/two, AB/three and the empty folder A/Empty.
    add (1, "A/one", "1");
    add (1, "A/B/two", "2");
    add (1, "AB/three", "3");
    ASSERT_TRUE (store->createFolder (1, "A/Empty", error)) << error;

    // The factory preset is copied into Other under a new name. copyFolder takes what lies under
    // A, presets and empty folders alike, but not AB/three. Inside bank 1, A/B/two is appended as
    // Twin/two.
    ASSERT_TRUE (store->copyPreset (0, 0, 2, "Copied", error)) << error;
    ASSERT_TRUE (store->copyFolder (1, "A", 2, "A", error)) << error;
    ASSERT_TRUE (store->copyFolder (1, "A/B", 1, "Twin", error)) << error; // inside one bank, elsewhere

    // A target inside the source, or equal to it, is refused.
    EXPECT_FALSE (store->copyFolder (1, "A", 1, "A/B", error));
    EXPECT_EQ (error, "Cannot copy a folder into itself.");
    EXPECT_FALSE (store->copyFolder (1, "A", 1, "A", error));
    EXPECT_EQ (error, "Cannot copy a folder into itself.");

    auto next = reread();
    EXPECT_EQ (names (*next, 2), juce::StringArray ({ "Copied", "A/one", "A/B/two" }));
    EXPECT_EQ (next->getFolders (2), juce::StringArray ({ "A", "A/Empty" }));
    EXPECT_EQ (next->getPresetParams (2, 0).getProperty ("VocAtt", {}).toString(), "1");
    EXPECT_EQ (next->readPreset (2, 2).getProperty ("name", {}).toString(), "A/B/two");
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "A/one", "A/B/two", "AB/three", "Twin/two" }));

    // A copy has its own params: changing one leaves the other.
    ASSERT_TRUE (store->overwritePreset (2, 1, pairs ({ { "VocAtt", "9" } }), error)) << error;
    EXPECT_EQ (store->getPresetParams (1, 0).getProperty ("VocAtt", {}).toString(), "1");
}

TEST_F (StoreFixture, ACopyStopsAtTheFirstUnreadablePreset)
{
    // The third container item is overwritten with bytes that do not parse, which the error below
    // names as F/bad.
    auto items = bankItems ("Other", { presetObject ("F/ok", {}), presetObject ("F/bad", {}) });
    items.getReference (2).data = juce::MemoryBlock ("???", 3);
    writeContainerOrFail (user / "Other.orv", items);
    store = reread();
    const auto before = fileBytes (user / "Mine.orv");

    // Nothing of the folder is copied, not even F/ok: the bank stays empty, no folder is made, and
    // Mine's bytes are unchanged.
    EXPECT_FALSE (store->copyFolder (2, "F", 1, "F", error));
    EXPECT_EQ (error, "Cannot read preset \"F/bad\".");
    EXPECT_FALSE (store->copyPreset (2, 1, 1, "X", error));
    EXPECT_EQ (error, "Cannot read source preset.");
    EXPECT_EQ (store->getPresetCount (1), 0);
    EXPECT_TRUE (store->getFolders (1).isEmpty());
    EXPECT_EQ (fileBytes (user / "Mine.orv"), before);
}

TEST_F (StoreFixture, EveryRefusalHasItsMessageAndWritesNothing)
{
    // Bank 1 holds only A/x, so each index below that is not 0 is out of range.
    add (1, "A/x");
    const auto mine = fileBytes (user / "Mine.orv");
    const auto factoryBytes = fileBytes (factory / "Factory.orv");

    struct Case { const char* what; std::function<bool()> run; juce::String expected; };
    const juce::StringPairArray p;
    // Bank 3 is one past the last bank. The export of index 3 names no preset, so its message
    // quotes an empty name.
    const Case cases[] = {
        { "bank out of range", [&] { return store->checkWritable (3, error); }, "Bank index out of range." },
        { "negative bank", [&] { return store->addPreset (-1, "X", p, error); }, "Bank index out of range." },
        { "read-only add", [&] { return store->addPreset (0, "X", p, error); }, "Bank \"Factory\" is read-only." },
        { "read-only delete", [&] { return store->deletePreset (0, 0, error); }, "Bank \"Factory\" is read-only." },
        { "read-only bank delete", [&] { return store->deleteBank (0, error); }, "Bank \"Factory\" is read-only." },
        { "overwrite range", [&] { return store->overwritePreset (1, 1, p, error); }, "Preset index out of range." },
        { "delete range", [&] { return store->deletePreset (1, -1, error); }, "Preset index out of range." },
        { "rename range", [&] { return store->renamePreset (1, 5, "Y", error); }, "Preset index out of range." },
        { "copy source bank", [&] { return store->copyPreset (7, 0, 1, "Y", error); }, "Source bank index out of range." },
        { "copy to factory", [&] { return store->copyPreset (1, 0, 0, "Y", error); }, "Bank \"Factory\" is read-only." },
        { "copy source preset", [&] { return store->copyPreset (1, 4, 1, "Y", error); }, "Cannot read source preset." },
        { "create empty", [&] { return store->createFolder (1, "", error); }, "Folder name is empty." },
        { "delete empty", [&] { return store->deleteFolder (1, "", error); }, "Folder path is empty." },
        { "move empty", [&] { return store->moveFolder (1, "A", "", error); }, "Folder path is empty." },
        { "move into itself", [&] { return store->moveFolder (1, "A", "A/B/C", error); }, "Cannot move a folder into itself." },
        { "copy folder source bank", [&] { return store->copyFolder (-1, "A", 1, "B", error); }, "Source bank index out of range." },
        { "copy folder to factory", [&] { return store->copyFolder (1, "A", 0, "B", error); }, "Bank \"Factory\" is read-only." },
        { "copy folder empty", [&] { return store->copyFolder (1, "", 2, "B", error); }, "Folder path is empty." },
        { "rename bank empty", [&] { return store->renameBank (1, "", error); }, "Bank name is empty." },
        { "rename bank taken", [&] { return store->renameBank (1, "Factory", error); }, "A bank named \"Factory\" already exists." },
        { "export bank", [&] { return store->exportPresets (5, { 0 }, "", "E", temp / "e.orv", error); }, "Bank index out of range." },
        { "export nothing", [&] { return store->exportPresets (1, {}, "", "E", temp / "e.orv", error); }, "There are no presets to export." },
        { "export missing preset", [&] { return store->exportPresets (1, { 0, 3 }, "", "E", temp / "e.orv", error); }, "Cannot read preset \"\"." },
    };

    for (const auto& c : cases)
    {
        // Clearing error first keeps a message left by an earlier case from passing as this one's.
        error = {};
        EXPECT_FALSE (c.run()) << c.what;
        EXPECT_EQ (error, c.expected) << c.what;
    }

    // After every refusal the files keep their bytes, no export file exists, and no bank was
    // added.
    EXPECT_EQ (fileBytes (user / "Mine.orv"), mine);
    EXPECT_EQ (fileBytes (factory / "Factory.orv"), factoryBytes);
    EXPECT_FALSE ((temp / "e.orv").exists());
    EXPECT_EQ (store->getNumBanks(), 3);
    EXPECT_EQ (names (*store, 1), juce::StringArray ({ "A/x" }));
}

TEST_F (StoreFixture, AWriteFailureIsReportedAndLeavesTheFile)
{
    add (1, "Keep");
    const auto before = fileBytes (user / "Mine.orv");
    {
        // While fullDisk is in scope the writes below fail; ok tells whether the limit could be
        // set.
        const ScopedFileSizeLimit fullDisk (8);
        ASSERT_TRUE (fullDisk.ok);
        EXPECT_FALSE (store->addPreset (1, "Lost?", {}, error));
        EXPECT_TRUE (error.startsWith ("Cannot write the complete file: ")) << error;
        EXPECT_FALSE (store->renameBank (1, "Renamed", error));
    }

    // The failed writes left the previous file whole.
    EXPECT_EQ (fileBytes (user / "Mine.orv"), before);

    // The change stays in memory and reaches the file with the next write that succeeds.
    EXPECT_EQ (store->getPresetCount (1), 2);
    EXPECT_EQ (store->getBankName (1), "Renamed");
    // This write succeeds, and it carries the earlier add and rename with it.
    ASSERT_TRUE (store->createFolder (1, "F", error)) << error;
    auto next = reread();
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "Keep", "Lost?" }));
    EXPECT_EQ (next->getBankName (1), "Renamed");
}

TEST_F (StoreFixture, AReadOnlyLockFileTheFileSystemWillNotLockRefusesEveryChange)
{
    // Lock files another user left in a shared folder on NFS, which locks only descriptors
    // open for writing: another process may hold the lock, so nothing is written, the
    // change of a bank nor a new bank.
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens read-only files for writing";

    add (1, "Keep");
    const auto before = fileBytes (user / "Mine.orv");
    const auto source = temp / "picked.orv";
    writeBankFile (source, "Picked", { presetObject ("P", {}) });

    // Creates a read-only lock file next to each file a case would write. New_Bank.orv is the file
    // ensureBank makes for "New Bank", and Picked.orv the one importBank makes for the bank named
    // Picked.
    for (const auto* bank : { "Mine.orv", "New_Bank.orv", "Picked.orv" })
    {
        const auto lockFile = BankFileLock::lockFileFor (user / bank);
        ASSERT_TRUE (lockFile.create());
        ASSERT_TRUE (lockFile.setReadOnly (true));
    }

    // The expected message names the bank file, its lock file and the system text for EBADF.
    const auto refusal = [&] (const char* bank)
    {
        return "The bank file \"" + (user / bank).getFullPathName() + "\" cannot be locked for writing (\""
               + BankFileLock::lockFileFor (user / bank).getFullPathName() + "\": Bad file descriptor); nothing was written.";
    };

    struct Case { const char* what; std::function<bool()> run; juce::String expected; };
    const Case cases[] = {
        { "add a preset", [&] { return store->addPreset (1, "Lost", {}, error); }, refusal ("Mine.orv") },
        { "rename a preset", [&] { return store->renamePreset (1, 0, "Lost", error); }, refusal ("Mine.orv") },
        { "rename the bank", [&] { return store->renameBank (1, "Lost", error); }, refusal ("Mine.orv") },
        { "delete the bank", [&] { return store->deleteBank (1, error); }, refusal ("Mine.orv") },
        { "make a bank", [&] { return store->ensureBank ("New Bank", user, error) >= 0; }, refusal ("New_Bank.orv") },
        { "import a bank", [&] { return store->importBank (source, error) >= 0; }, refusal ("Picked.orv") },
    };

    // From here on, flock fails with EBADF on descriptors opened read-only, which is how the
    // read-only lock files must be opened.
    const ScopedFlockFailure nfs (ScopedFlockFailure::On::readOnlyDescriptors, EBADF);

    for (const auto& c : cases)
    {
        error = {};
        EXPECT_FALSE (c.run()) << c.what;
        EXPECT_EQ (error, c.expected) << c.what;
    }

    // Unlike a failed write, a refused lock leaves memory unchanged as well: the name and presets
    // are as before, and no file or bank was added.
    EXPECT_EQ (fileBytes (user / "Mine.orv"), before);
    EXPECT_FALSE ((user / "New_Bank.orv").exists());
    EXPECT_FALSE ((user / "Picked.orv").exists());
    EXPECT_EQ (store->getNumBanks(), 3);
    EXPECT_EQ (store->getBankName (1), "Mine");
    EXPECT_EQ (names (*store, 1), juce::StringArray ({ "Keep" }));
}

TEST_F (StoreFixture, AWritableLockFileOnAFileSystemWithoutLocksLetsTheChangeGoAhead)
{
    // No locks anywhere on this file system, so no other process holds one either.
    const ScopedFlockFailure noLocks (ScopedFlockFailure::On::everyDescriptor, ENOLCK);

    // Both changes must reach the file even though every flock call fails; failures() proves flock
    // was tried.
    add (1, "Written");
    ASSERT_TRUE (store->renameBank (1, "Renamed", error)) << error;

    EXPECT_GT (noLocks.failures(), 0);
    auto next = reread();
    EXPECT_EQ (next->getBankName (1), "Renamed");
    EXPECT_EQ (names (*next, 1), juce::StringArray ({ "Written" }));
}

TEST_F (StoreFixture, RenamingABankKeepsItsFile)
{
    // Renaming a bank to its own name writes nothing.
    const auto before = fileBytes (user / "Mine.orv");
    ASSERT_TRUE (store->renameBank (1, "Mine", error)); // its own name: nothing written
    EXPECT_EQ (fileBytes (user / "Mine.orv"), before);

    // A rename changes only the shown name: the file stays Mine.orv and no other .orv file
    // appears.
    ASSERT_TRUE (store->renameBank (1, "Favourites", error)) << error;
    EXPECT_EQ (store->getBankPath (1), (user / "Mine.orv").getFullPathName());
    EXPECT_EQ (user.findChildFiles (juce::File::findFiles, false, "*.orv").size(), 2);

    auto next = reread();
    EXPECT_EQ (next->getBankName (1), "Favourites");
}

TEST_F (StoreFixture, EnsureBankCreatesOnceAndKeepsNamesUnique)
{
    // The new bank is appended at index 3, in a file named after it with spaces turned into
    // underscores.
    const int first = store->ensureBank ("My Presets", user, error);
    ASSERT_GE (first, 0) << error;
    EXPECT_EQ (first, 3);
    EXPECT_EQ (store->ensureBank ("My Presets", user, error), first);
    EXPECT_EQ (store->getNumBanks(), 4);
    EXPECT_TRUE (store->isBankWritable (first));

    const StoredBank stored (user / "My_Presets.orv");
    // The new file's meta entry holds the display name, version 1 and an empty preset list.
    EXPECT_EQ (stored.container.readEntry ("__PRESET_META__").toString(),
               "{\"display_name\": \"My Presets\", \"version\": 1, \"preset_names\": []}");

    // Another folder's bank already shows "Mine": the new one is "Mine 2", on disk too.
    const auto elsewhere = temp / "elsewhere";
    const int second = store->ensureBank ("Mine", elsewhere, error);
    ASSERT_GE (second, 0) << error;
    EXPECT_EQ (store->getBankName (second), "Mine 2");
    // The file takes the requested name, Mine.orv, while its stored display name is made unique.
    EXPECT_EQ (StoredBank (elsewhere / "Mine.orv").meta.getProperty ("display_name", {}).toString(), "Mine 2");

    // An existing bank file is adopted with its own name and presets.
    writeBankFile (temp / "adopt" / "Old_Bank.orv", "Old Bank", { presetObject ("P", {}) });
    const int adopted = store->ensureBank ("Old Bank", temp / "adopt", error);
    ASSERT_GE (adopted, 0) << error;
    EXPECT_EQ (store->getPresetCount (adopted), 1);
}

TEST_F (StoreFixture, EnsureBankNeverTakesOverADamagedFile)
{
    // Neither file may be taken over: one is plain text and no container, and the other is a
    // container whose meta is an array, not an object.
    const auto damaged = user / "My_Presets.orv";
    damaged.replaceWithText ("someone's presets, damaged");
    const auto badMeta = user / "Broken.orv";
    writeContainerOrFail (badMeta, { makeTextItem ("__PRESET_META__", "[\"not an object\"]", 2), makeTextItem ("preset_000", "{}", 5) });
    const auto damagedBytes = fileBytes (damaged), badMetaBytes = fileBytes (badMeta);

    store = reread();
    const int banksBefore = store->getNumBanks();
    const int made = store->ensureBank ("My Presets", user, error);
    ASSERT_GE (made, 0) << error;
    // The replacement gets the file name with 2 directly after it and keeps the requested name;
    // asking again returns the same bank.
    EXPECT_EQ (store->getBankPath (made), (user / "My_Presets2.orv").getFullPathName());
    EXPECT_EQ (store->getBankName (made), "My Presets");
    EXPECT_EQ (store->ensureBank ("My Presets", user, error), made);

    const int broken = store->ensureBank ("Broken", user, error);
    ASSERT_GE (broken, 0) << error;
    EXPECT_EQ (store->getBankPath (broken), (user / "Broken2.orv").getFullPathName());
    // Each damaged file gets a replacement bank of its own.
    EXPECT_EQ (store->getNumBanks(), banksBefore + 2);

    // A new instance finds the replacement instead of making another.
    store = reread();
    const int again = store->ensureBank ("My Presets", user, error);
    EXPECT_EQ (store->getBankPath (again), (user / "My_Presets2.orv").getFullPathName());
    EXPECT_FALSE ((user / "My_Presets3.orv").exists());

    // Both damaged files keep their bytes.
    EXPECT_EQ (fileBytes (damaged), damagedBytes);
    EXPECT_EQ (fileBytes (badMeta), badMetaBytes);
}

TEST_F (StoreFixture, EnsureBankDoesNotAdoptABankThatOnlySharesItsFileName)
{
    // An imported "My Presets 2" got the numbered file name a replacement would have.
    (user / "My_Presets.orv").replaceWithText ("someone's presets, damaged");
    // The imported file's name puts an underscore before the number, where a replacement has none,
    // so ensureBank must not adopt it.
    const auto imported = user / "My_Presets_2.orv";
    writeBankFile (imported, "My Presets 2", { presetObject ("Theirs", {}) });
    const auto importedBytes = fileBytes (imported);

    store = reread();
    int importedIndex = -1;

    for (int b = 0; b < store->getNumBanks(); ++b)
        if (store->getBankPath (b) == imported.getFullPathName())
            importedIndex = b;

    ASSERT_GE (importedIndex, 0);
    ASSERT_TRUE (store->isBankWritable (importedIndex));

    const int made = store->ensureBank ("My Presets", user, error);
    ASSERT_GE (made, 0) << error;
    // ensureBank makes a new empty My_Presets2.orv rather than taking the imported bank.
    EXPECT_NE (made, importedIndex);
    EXPECT_EQ (store->getBankPath (made), (user / "My_Presets2.orv").getFullPathName());
    EXPECT_EQ (store->getBankName (made), "My Presets");
    EXPECT_EQ (store->getPresetCount (made), 0);

    // The next instance finds that replacement, and the imported bank stays as it was.
    store = reread();
    const int again = store->ensureBank ("My Presets", user, error);
    EXPECT_EQ (store->getBankPath (again), (user / "My_Presets2.orv").getFullPathName());
    EXPECT_EQ (fileBytes (imported), importedBytes);
    EXPECT_FALSE ((user / "My_Presets3.orv").exists());
}

TEST_F (StoreFixture, EnsureBankFindsAReplacementWhoseNameWasMadeUnique)
{
    // The factory already shows "My Presets", so the replacement beside a damaged file is
    // "My Presets 2": the next instance must still find it rather than make another file.
    writeBankFile (factory / "Mine_Factory.orv", "My Presets", {});
    (user / "My_Presets.orv").replaceWithText ("someone's presets, damaged");

    store = reread();
    // The replacement shows My Presets 2 because a factory bank already uses My Presets, yet its
    // file name still follows the requested name.
    const int made = store->ensureBank ("My Presets", user, error);
    ASSERT_GE (made, 0) << error;
    EXPECT_EQ (store->getBankPath (made), (user / "My_Presets2.orv").getFullPathName());
    EXPECT_EQ (store->getBankName (made), "My Presets 2");

    store = reread();
    const int again = store->ensureBank ("My Presets", user, error);
    ASSERT_GE (again, 0) << error;
    EXPECT_EQ (store->getBankPath (again), (user / "My_Presets2.orv").getFullPathName());
    EXPECT_FALSE ((user / "My_Presets3.orv").exists());
}

TEST_F (StoreFixture, ImportCopiesABankFileIntoTheUserFolder)
{
    const auto source = temp / "picked.orv";
    writeBankFile (source, "Mine", { presetObject ("Leads/A", { { "k", "1" } }), presetObject ("B", {}) }, { "Leads", "Empty" });
    const auto sourceBytes = fileBytes (source);

    // The copy is appended at index 3. Its name clashes with Mine, so it becomes Mine 2, and its
    // file name follows that new name; the source file is only read.
    const int index = store->importBank (source, error);
    ASSERT_EQ (index, 3) << error;
    EXPECT_EQ (store->getBankName (index), "Mine 2");
    EXPECT_EQ (store->getBankPath (index), (user / "Mine_2.orv").getFullPathName());
    EXPECT_TRUE (store->isBankWritable (index));
    EXPECT_EQ (fileBytes (source), sourceBytes);

    // The same file name again: numbered without brackets.
    (user / "Unsigned.orv").replaceWithText ("occupied");
    writeBankFile (source, "Unsigned", { presetObject ("X", {}) });
    const int second = store->importBank (source, error);
    ASSERT_GE (second, 0) << error;
    EXPECT_EQ (store->getBankPath (second), (user / "Unsigned2.orv").getFullPathName());

    // A new instance sees the copy with its params and stored folders.
    auto next = reread();
    const auto [bank, preset] = next->locatePreset ("Mine 2", "Leads/A");
    ASSERT_GE (bank, 0);
    EXPECT_EQ (next->getPresetParams (bank, preset).getProperty ("k", {}).toString(), "1");
    EXPECT_EQ (next->getFolders (bank), juce::StringArray ({ "Leads", "Empty" }));
}

TEST_F (StoreFixture, ImportRefusesWhatIsNoPresetBank)
{
    const auto text = temp / "notes.txt";
    text.replaceWithText ("hello");
    const auto other = temp / "voices.orv";
    writeContainerOrFail (other, { makeTextItem ("__META__", "{}", 2) });
    const auto broken = temp / "broken.orv";
    auto items = bankItems ("Broken", { presetObject ("Fine", {}), presetObject ("Bad", {}) });
    items.getReference (2).data = juce::MemoryBlock ("{", 1);
    writeContainerOrFail (broken, items);
    const auto filesBefore = user.findChildFiles (juce::File::findFiles, false).size();

    // Covers four refusals: a file that is no container, a missing file, a container without
    // preset meta, and a bank with one unparseable preset. The first two messages include the
    // reader's own text.
    EXPECT_EQ (store->importBank (text, error), -1);
    EXPECT_EQ (error, "\"notes.txt\" is not a preset bank: Not a valid .orv resource file:\n" + text.getFullPathName());
    EXPECT_EQ (store->importBank (temp / "gone.orv", error), -1);
    EXPECT_EQ (error, "\"gone.orv\" is not a preset bank: Resource file not found:\n" + (temp / "gone.orv").getFullPathName());
    EXPECT_EQ (store->importBank (other, error), -1);
    EXPECT_EQ (error, "\"voices.orv\" is not a preset bank.");
    EXPECT_EQ (store->importBank (broken, error), -1);
    EXPECT_EQ (error, "Preset \"Bad\" in \"broken.orv\" cannot be read.");

    // Nothing was added to the store or to the user folder.
    EXPECT_EQ (store->getNumBanks(), 3);
    EXPECT_EQ (user.findChildFiles (juce::File::findFiles, false).size(), filesBefore);
}

TEST_F (StoreFixture, ExportWritesTheChosenPresetsWithoutThePrefix)
{
    // Bank 1 then holds Leads/Soft 0, Leads/Deep/Hard 1 and Pads/Wide 2, plus the empty folder
    // Leads/Empty.
    add (1, "Leads/Soft", "1");
    add (1, "Leads/Deep/Hard", "2");
    add (1, "Pads/Wide", "3");
    ASSERT_TRUE (store->createFolder (1, "Leads/Empty", error)) << error;

    const auto target = temp / "out" / "Exported.orv";
    target.getParentDirectory().createDirectory();
    // presetsInFolder gives 0 and 1, and the prefix "Leads/" is removed from each exported name.
    ASSERT_TRUE (store->exportPresets (1, store->presetsInFolder (1, "Leads"), "Leads/", "Shared Leads", target, error)) << error;
    EXPECT_EQ (store->getNumBanks(), 3); // the store does not change

    const StoredBank stored (target);
    // The meta has no folder_names, so stored empty folders such as Leads/Empty are not exported.
    EXPECT_FALSE (stored.meta.getDynamicObject()->hasProperty ("folder_names"));
    // A store over the output folder alone reads the exported file as its only bank.
    auto exported = freshStore ({}, target.getParentDirectory());
    ASSERT_EQ (exported->getNumBanks(), 1);
    EXPECT_EQ (exported->getBankName (0), "Shared Leads");
    EXPECT_EQ (names (*exported, 0), juce::StringArray ({ "Soft", "Deep/Hard" }));
    EXPECT_EQ (exported->readPreset (0, 1).getProperty ("name", {}).toString(), "Deep/Hard");
    EXPECT_EQ (exported->getPresetParams (0, 1).getProperty ("VocAtt", {}).toString(), "2");

    // An existing file is replaced, unless it is a bank the store holds.
    ASSERT_TRUE (store->exportPresets (1, { 2 }, "", "Again", target, error)) << error;
    EXPECT_EQ (StoredBank (target).presetNames(), juce::StringArray ({ "Pads/Wide" }));

    const auto other = fileBytes (user / "Other.orv");
    // A target that is one of the store's banks is refused with a message naming it, and the file
    // keeps its bytes.
    EXPECT_FALSE (store->exportPresets (1, { 0 }, "", "Clobber", user / "Other.orv", error));
    EXPECT_TRUE (error.contains ("Other")) << error;
    EXPECT_EQ (fileBytes (user / "Other.orv"), other);
}

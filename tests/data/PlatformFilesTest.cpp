/*
 * Checks the platform file helpers through the preset store: that the documents folder is
 * absolute, and what happens to a bank's file when the bank is deleted. A deleted bank moves into
 * a trash under XDG_DATA_HOME, with a .trashinfo file holding its escaped original path and
 * deletion time. If no trash can be made, the file is deleted outright, and a path that cannot be
 * removed is reported. Each trash test points XDG_DATA_HOME at a temporary folder, so nothing
 * reaches the user's real trash. The two helpers parse what the store writes.
 */
#include "PresetTestHelpers.h"

#include "data/PlatformFiles.h"
#include "support/ScopedEnvironment.h"

namespace
{
// The keys of a .trashinfo file, after checking its group header.
juce::StringPairArray trashInfo (const juce::File& file)
{
    // addLines splits on any line ending. Dropping empty strings lets a trailing newline or
    // leading blank lines pass without upsetting the header check at index 0.
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    juce::StringPairArray keys;

    // A file that does not open with this exact group header yields an empty set, so every key
    // lookup in the test then fails.
    if (lines.isEmpty() || lines[0] != "[Trash Info]")
        return keys;

    // Parsing starts after the header. Each line splits at its first '=', so a value that itself
    // contains '=' stays whole. A repeated key keeps its last value, since set replaces.
    for (int i = 1; i < lines.size(); ++i)
        keys.set (lines[i].upToFirstOccurrenceOf ("=", false, false), lines[i].fromFirstOccurrenceOf ("=", false, false));

    return keys;
}

// "YYYY-MM-DDThh:mm:ss" in local time, as a time.
juce::Time localTimeOf (const juce::String& text)
{
    // Reads a fixed-width run of digits as an integer. If offsets 5 and 6 hold "03", field (5, 2)
    // gives 3.
    const auto field = [&] (int start, int length) { return text.substring (start, start + length).getIntValue(); };
    // juce::Time counts months from 0, hence the -1, and the final true reads the fields as local
    // time. Milliseconds are 0, so the result can fall up to a second before the real moment of
    // deletion.
    return juce::Time (field (0, 4), field (5, 2) - 1, field (8, 2), field (11, 2), field (14, 2), field (17, 2), 0, true);
}
} // namespace

TEST (PlatformFiles, DocumentsFolderIsAnAbsolutePath)
{
    // Only the form of the path is checked, not whether the folder exists.
    EXPECT_TRUE (juce::File::isAbsolutePath (getUserDocumentsDir().getFullPathName()));
}

TEST (PlatformFiles, DeletedBanksGoToTheTrashWithWhatTheDesktopNeedsToRestoreThem)
{
    TempFolder temp;
    const auto dataHome = temp / "data";
    // The trash becomes temp/data/Trash, with files and info subfolders, for as long as xdg lives.
    const ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8());
    const auto files = dataHome / "Trash" / "files";
    const auto info = dataHome / "Trash" / "info";

    // Two banks of one file name in two folders, one with characters a path must escape.
    const auto user = temp / juce::String (juce::CharPointer_UTF8 ("User Banks \xc3\xa9%"));
    const auto other = temp / "other";
    writeBankFile (user / "A.orv", "A", { presetObject ("Kept", {}) });
    writeBankFile (user / "B.orv", "B", {});
    writeBankFile (other / "A.orv", "Other A", { presetObject ("Also kept", {}) });

    // Two seconds of slack on each side, because the stamp has whole-second resolution.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    // Only the user folder is scanned. Banks are listed in path order, so A.orv is index 0 and
    // B.orv index 1.
    auto store = freshStore ({}, user);
    ASSERT_EQ (store->getNumBanks(), 2);

    juce::String error;
    ASSERT_TRUE (store->deleteBank (0, error)) << error;
    EXPECT_EQ (store->getNumBanks(), 1);
    EXPECT_EQ (store->getBankName (0), "B"); // later banks move down
    EXPECT_FALSE ((user / "A.orv").exists());

    // A second store over another folder trashes a file with the same name, A.orv, so the trash
    // must choose a different name for it.
    store = freshStore ({}, other);
    ASSERT_TRUE (store->deleteBank (0, error)) << error;
    const auto after = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2);

    // One expected trash entry: its name inside Trash/files, the file it came from, the escaped
    // end of the Path value, and the preset that proves the file arrived intact.
    struct Trashed
    {
        const char* name;
        juce::File original;
        juce::String encodedTail;
        const char* preset;
    };

    // The clashing second file is stored as "A 2.orv", and its info file takes the trashed name
    // plus ".trashinfo".
    for (const auto& t : { Trashed { "A.orv", user / "A.orv", "/User%20Banks%20%C3%A9%25/A.orv", "Kept" },
                           Trashed { "A 2.orv", other / "A.orv", "/other/A.orv", "Also kept" } })
    {
        SCOPED_TRACE (t.name);
        EXPECT_EQ (StoredBank (files / t.name).presetNames(), juce::StringArray ({ t.preset }));

        const auto keys = trashInfo (info / (juce::String (t.name) + ".trashinfo"));
        // Path holds the absolute original path with spaces as %20, each non-ASCII UTF-8 byte as
        // its own %XX, and '%' as %25, while '/' stays literal.
        EXPECT_EQ (keys["Path"], temp.folder.getFullPathName() + t.encodedTail);
        // Removing the escapes must give back exactly the original path, so the file can be
        // restored where it was.
        EXPECT_EQ (juce::URL::removeEscapeChars (keys["Path"]), t.original.getFullPathName());

        const auto date = keys["DeletionDate"];
        // An assertion rather than an expectation, so the fixed offsets in localTimeOf never read
        // past a short string.
        ASSERT_EQ (date.length(), 19) << date;
        // Turning every digit into '#' checks the layout alone, which allows no zone suffix and no
        // fractional seconds.
        EXPECT_EQ (date.replaceCharacters ("0123456789", "##########"), "####-##-##T##:##:##");
        EXPECT_TRUE (localTimeOf (date) >= before && localTimeOf (date) <= after) << date;
    }
}

TEST (PlatformFiles, WithoutATrashTheBankIsDeleted)
{
    TempFolder temp;
    const auto dataHome = temp / "data";
    const ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8());

    // A file where the trash folder would have to be.
    ASSERT_TRUE (dataHome.createDirectory());
    // A plain file named Trash makes the trash folders impossible to create, which forces the
    // fallback.
    ASSERT_TRUE ((dataHome / "Trash").replaceWithText ("not a folder"));

    const auto user = temp / "user";
    writeBankFile (user / "A.orv", "A", {});
    auto store = freshStore ({}, user);

    juce::String error;
    ASSERT_TRUE (store->deleteBank (0, error)) << error;
    EXPECT_EQ (store->getNumBanks(), 0);
    EXPECT_FALSE ((user / "A.orv").exists());
    // Only that Trash file remains under the data folder. The bank was deleted outright and
    // nothing new was made there.
    EXPECT_EQ (dataHome.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);

    // A bank whose file is already gone is removed all the same.
    writeBankFile (user / "B.orv", "B", {});
    store = freshStore ({}, user);
    // The file disappears after the scan, so deleteBank meets a listed bank that has no file.
    ASSERT_TRUE ((user / "B.orv").deleteFile());
    EXPECT_TRUE (store->deleteBank (0, error));
    EXPECT_EQ (store->getNumBanks(), 0);
}

TEST (PlatformFiles, ABankThatCannotBeRemovedIsReported)
{
    TempFolder temp;
    const auto user = temp / "user";
    writeBankFile (user / "A.orv", "A", {});
    auto store = freshStore ({}, user);

    // A folder in the bank's place is never deleted.
    ASSERT_TRUE ((user / "A.orv").deleteFile());
    ASSERT_TRUE ((user / "A.orv").createDirectory());
    (user / "A.orv" / "inside.txt").replaceWithText ("x");

    juce::String error;
    // A directory standing where the bank file was is refused, so deleteBank returns false.
    EXPECT_FALSE (store->deleteBank (0, error));
    // The message is fixed: "Cannot delete", then the full path in double quotes, then a period.
    EXPECT_EQ (error, "Cannot delete \"" + (user / "A.orv").getFullPathName() + "\".");
    // A failed delete keeps the bank listed, so the store and the disk still agree.
    EXPECT_EQ (store->getNumBanks(), 1);
    // The folder's contents survive: it was neither trashed nor removed recursively.
    EXPECT_TRUE ((user / "A.orv" / "inside.txt").existsAsFile());
}

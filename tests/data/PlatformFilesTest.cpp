#include "PresetTestHelpers.h"

#include "data/PlatformFiles.h"

#include <cstdlib>

namespace
{
// Points the home folder somewhere else for as long as it lives.
struct ScopedHome
{
    explicit ScopedHome (const juce::File& home)
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old, hadHome = true;

        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (hadHome)
            setenv ("HOME", previous.c_str(), 1);
        else
            unsetenv ("HOME");
    }

    std::string previous;
    bool hadHome = false;
};
} // namespace

TEST (PlatformFiles, DocumentsFolderIsAnAbsolutePath)
{
    EXPECT_TRUE (juce::File::isAbsolutePath (getUserDocumentsDir().getFullPathName()));
}

TEST (PlatformFiles, DeletedBanksGoToTheTrashWhenThereIsOne)
{
    TempFolder temp;
    const auto home = temp / "home";
    const auto trash = home / ".local" / "share" / "Trash" / "files";
    ASSERT_TRUE (trash.createDirectory());
    const ScopedHome scopedHome (home);

    const auto user = temp / "user";
    writeBankFile (user / "A.orv", "A", { presetObject ("Kept", {}) });
    writeBankFile (user / "B.orv", "B", {});
    auto store = freshStore ({}, user);
    ASSERT_EQ (store->getNumBanks(), 2);

    juce::String error;
    ASSERT_TRUE (store->deleteBank (0, error)) << error;
    EXPECT_EQ (store->getNumBanks(), 1);
    EXPECT_EQ (store->getBankName (0), "B"); // later banks move down
    EXPECT_FALSE ((user / "A.orv").exists());
    EXPECT_EQ (StoredBank (trash / "A.orv").presetNames(), juce::StringArray ({ "Kept" }));
}

TEST (PlatformFiles, WithoutATrashFolderTheBankIsDeleted)
{
    TempFolder temp;
    const auto home = temp / "home";
    ASSERT_TRUE (home.createDirectory());
    const ScopedHome scopedHome (home);

    const auto user = temp / "user";
    writeBankFile (user / "A.orv", "A", {});
    auto store = freshStore ({}, user);

    juce::String error;
    ASSERT_TRUE (store->deleteBank (0, error)) << error;
    EXPECT_EQ (store->getNumBanks(), 0);
    EXPECT_FALSE ((user / "A.orv").exists());
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);

    // A bank whose file is already gone is removed all the same.
    writeBankFile (user / "B.orv", "B", {});
    store = freshStore ({}, user);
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
    EXPECT_FALSE (store->deleteBank (0, error));
    EXPECT_EQ (error, "Cannot delete \"" + (user / "A.orv").getFullPathName() + "\".");
    EXPECT_EQ (store->getNumBanks(), 1);
    EXPECT_TRUE ((user / "A.orv" / "inside.txt").existsAsFile());
}

/*
 * Tests where the resource folders resolve. The user folder is built from XDG_DATA_HOME when that
 * is an absolute path, and from ~/.local/share otherwise, with a fixed vendor folder and the name
 * passed in after it. The factory folder is "Resources" one level above the module's folder.
 * ScopedResourceRoots points both elsewhere for its lifetime, nests, and restores the earlier
 * roots when it ends. ScopedEnvironment sets or unsets one variable for its block.
 */
#include "DataTestHelpers.h"

#include "data/ResourceRoots.h"
#include "support/ScopedEnvironment.h"


TEST (ResourceRoots, UserFolderFollowsTheXdgDataHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    {
        ScopedEnvironment env ("XDG_DATA_HOME", "/srv/data home");
        EXPECT_EQ (getUserDataDir ("Orvane"), juce::File ("/srv/data home/BrenikSound/Orvane"));
    }
    {
        // nullptr unsets the variable, so the home fallback is used.
        ScopedEnvironment env ("XDG_DATA_HOME", nullptr);
        EXPECT_EQ (getUserDataDir ("Orvane"), home.getChildFile (".local/share/BrenikSound/Orvane"));
    }
    {
        // Only an absolute path counts.
        ScopedEnvironment env ("XDG_DATA_HOME", "relative/path");
        EXPECT_EQ (getUserDataDir ("Other"), home.getChildFile (".local/share/BrenikSound/Other"));
    }
    {
        // An empty value is treated like an unset one.
        ScopedEnvironment env ("XDG_DATA_HOME", "");
        EXPECT_EQ (getUserDataDir ("Orvane"), home.getChildFile (".local/share/BrenikSound/Orvane"));
    }
}

TEST (ResourceRoots, FactoryFolderIsResourcesBesideTheModulesFolder)
{
    // In a bundle: Orvane.vst3/Contents/x86_64-linux/Orvane.so -> Orvane.vst3/Contents/Resources.
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The module's parent folder, then its parent, then "Resources" inside that.
    EXPECT_EQ (getFactoryResourcesDir(), module.getParentDirectory().getParentDirectory().getChildFile ("Resources"));
}

TEST (ResourceRoots, ScopedRootsPointBothFoldersElsewhereAndRestore)
{
    TempFolder temp;
    const auto normalFactory = getFactoryResourcesDir();
    const auto normalUser = getUserDataDir ("Orvane");

    {
        ScopedResourceRoots roots (temp / "factory", temp / "user");
        EXPECT_EQ (getFactoryResourcesDir(), temp / "factory");
        EXPECT_EQ (getUserDataDir ("Orvane"), temp / "user");

        {
            // The inner override wins while it lives; when it ends the outer roots are back in
            // force, as checked below.
            ScopedResourceRoots inner (temp / "f2", temp / "u2");
            EXPECT_EQ (getFactoryResourcesDir(), temp / "f2");
        }

        EXPECT_EQ (getUserDataDir ("Orvane"), temp / "user");
        EXPECT_FALSE ((temp / "user").exists()); // nothing is created
    }

    EXPECT_EQ (getFactoryResourcesDir(), normalFactory);
    EXPECT_EQ (getUserDataDir ("Orvane"), normalUser);
}

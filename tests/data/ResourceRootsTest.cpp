#include "DataTestHelpers.h"

#include "data/ResourceRoots.h"

#include <cstdlib>

namespace
{
// Sets or clears an environment variable for the life of the object.
struct ScopedEnv
{
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = old, hadValue = true;

        if (value != nullptr)
            setenv (n, value, 1);
        else
            unsetenv (n);
    }

    ~ScopedEnv()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    std::string previous;
    bool hadValue = false;
};
} // namespace

TEST (ResourceRoots, UserFolderFollowsTheXdgDataHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    {
        ScopedEnv env ("XDG_DATA_HOME", "/srv/data home");
        EXPECT_EQ (getUserDataDir ("Orvane"), juce::File ("/srv/data home/BrenikSound/Orvane"));
    }
    {
        ScopedEnv env ("XDG_DATA_HOME", nullptr);
        EXPECT_EQ (getUserDataDir ("Orvane"), home.getChildFile (".local/share/BrenikSound/Orvane"));
    }
    {
        // Only an absolute path counts.
        ScopedEnv env ("XDG_DATA_HOME", "relative/path");
        EXPECT_EQ (getUserDataDir ("Other"), home.getChildFile (".local/share/BrenikSound/Other"));
    }
    {
        ScopedEnv env ("XDG_DATA_HOME", "");
        EXPECT_EQ (getUserDataDir ("Orvane"), home.getChildFile (".local/share/BrenikSound/Orvane"));
    }
}

TEST (ResourceRoots, FactoryFolderIsResourcesBesideTheModulesFolder)
{
    // In a bundle: Orvane.vst3/Contents/x86_64-linux/Orvane.so -> Orvane.vst3/Contents/Resources.
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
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
            ScopedResourceRoots inner (temp / "f2", temp / "u2");
            EXPECT_EQ (getFactoryResourcesDir(), temp / "f2");
        }

        EXPECT_EQ (getUserDataDir ("Orvane"), temp / "user");
        EXPECT_FALSE ((temp / "user").exists()); // nothing is created
    }

    EXPECT_EQ (getFactoryResourcesDir(), normalFactory);
    EXPECT_EQ (getUserDataDir ("Orvane"), normalUser);
}

/*
 * Resolves the two data roots, letting a process-wide override win over the default locations.
 * Each getter reads the override under its spin lock and returns its folder when it is active.
 * Otherwise the factory root comes from the running executable's location and the user root from
 * the platform's data folder. ScopedResourceRoots swaps the override in and back, saving what it
 * replaced, so nested scopes unwind to the outer one.
 */
#include "ResourceRoots.h"

namespace
{
struct RootsOverride
{
    juce::SpinLock lock;
    bool active = false;
    juce::File factory, user;
};

RootsOverride& rootsOverride()
{
    // A function-local static built on first use, so every getter and scope in the process shares
    // one override.
    static RootsOverride instance;
    return instance;
}

juce::File getLocalDataFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    // An unset, empty or relative value fails this test and falls through to the home-folder
    // default.
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
   #elif JUCE_WINDOWS
    // The local (not roaming) application data folder.
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
}
} // namespace

juce::File getFactoryResourcesDir()
{
    {
        auto& o = rootsOverride();
        const juce::SpinLock::ScopedLockType sl (o.lock);

        if (o.active)
            return o.factory;
    }

    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Two levels up from the executable file: a module at X/Contents/Arch/Module gives
    // X/Contents/Resources.
    return module.getParentDirectory().getParentDirectory().getChildFile ("Resources");
}

juce::File getUserDataDir (const juce::String& productName)
{
    {
        auto& o = rootsOverride();
        const juce::SpinLock::ScopedLockType sl (o.lock);

        if (o.active)
            return o.user;
    }

    return getLocalDataFolder().getChildFile ("BrenikSound").getChildFile (productName);
}

ScopedResourceRoots::ScopedResourceRoots (const juce::File& factoryRoot, const juce::File& userRoot)
{
    auto& o = rootsOverride();
    const juce::SpinLock::ScopedLockType sl (o.lock);
    previousActive = o.active;
    previousFactory = o.factory;
    previousUser = o.user;
    o.active = true;
    o.factory = factoryRoot;
    o.user = userRoot;
}

ScopedResourceRoots::~ScopedResourceRoots()
{
    auto& o = rootsOverride();
    const juce::SpinLock::ScopedLockType sl (o.lock);
    o.active = previousActive;
    o.factory = previousFactory;
    o.user = previousUser;
}

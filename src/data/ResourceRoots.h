#pragma once

#include <juce_core/juce_core.h>

// The two roots of the plug-in's data folders ("Presets", "Analyzers", "Voices",
// "Sequences" lie under each).

// The read-only factory folder: "Resources" beside the folder that holds the plug-in's module
// file, which in a VST3 bundle is the bundle's Contents/Resources.
juce::File getFactoryResourcesDir();

// The writable user folder of a product: the user's local application data folder, then
// "BrenikSound", then the product name. On Linux the data folder is $XDG_DATA_HOME, or
// ~/.local/share when that is not set to an absolute path. The folder is not created here.
juce::File getUserDataDir (const juce::String& productName);

// Points both roots at other folders for as long as it lives (tests and tools); the user
// folder given stands for the whole product folder. Not for use while plug-ins are running.
class ScopedResourceRoots
{
public:
    ScopedResourceRoots (const juce::File& factoryRoot, const juce::File& userRoot);
    ~ScopedResourceRoots();

private:
    juce::File previousFactory, previousUser;
    bool previousActive = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedResourceRoots)
};

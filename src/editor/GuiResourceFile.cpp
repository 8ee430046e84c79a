/*
 * Builds three candidate locations for the GUI resource file and returns the first one that exists
 * as a file. If none does, it falls back to the first candidate, so callers still get a path to
 * report.
 */
#include "GuiResourceFile.h"

#include "data/ResourceRoots.h"

namespace
{
juce::File guiFileIn (const juce::File& folder)
{
    // A folder with an empty path gives a default File instead of a child path, and
    // firstExistingFile skips it.
    return folder.getFullPathName().isNotEmpty() ? folder.getChildFile (guiResourceFileName) : juce::File();
}

juce::File firstExistingFile (std::initializer_list<juce::File> candidates)
{
    for (const auto& candidate : candidates)
        if (candidate.getFullPathName().isNotEmpty() && candidate.existsAsFile())
            return candidate;

    // Every caller passes three candidates, so begin() is always valid, though the first candidate
    // may be an empty File.
    return *candidates.begin();
}
} // namespace

juce::File findGuiResourceFile (const juce::File& moduleFolder)
{
    return firstExistingFile ({ guiFileIn (moduleFolder.getParentDirectory().getChildFile ("Resources")),
                                guiFileIn (moduleFolder.getChildFile ("Resources")),
                                guiFileIn (moduleFolder) });
}

juce::File findGuiResourceFile()
{
    const auto moduleFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    return firstExistingFile ({ guiFileIn (getFactoryResourcesDir()),
                                guiFileIn (moduleFolder.getChildFile ("Resources")),
                                guiFileIn (moduleFolder) });
}

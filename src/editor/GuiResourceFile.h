#pragma once

#include <juce_core/juce_core.h>

// Where the GUI resource file "GUI.orv" is looked for, from M, the folder holding the plug-in's
// module file (in a VST3 bundle the platform folder inside "Contents"):
//   1. "Resources" inside the parent of M (the bundle's Contents/Resources),
//   2. "Resources" inside M,
//   3. M itself.
// The result is the first candidate that exists and is not a folder, else the first candidate.
juce::File findGuiResourceFile (const juce::File& moduleFolder);

// The same from the plug-in's own module, except that the first candidate lies in the factory
// folder (getFactoryResourcesDir), which is that bundle folder unless a test points it
// elsewhere.
juce::File findGuiResourceFile();

constexpr const char* guiResourceFileName = "GUI.orv";

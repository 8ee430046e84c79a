#pragma once

#include <juce_core/juce_core.h>

// Draws the editor's skin and writes it as the GUI resource file "GUI.orv" into a bundle's
// Resources folder, with the typeface read from `fontFile` and its licence notice (made from
// `licenceFile`) beside it. Fails, with the reason in `error`, when the layout does not fit
// the skin (a control or label overlapping another) or an entry does not read back as a PNG of
// its expected size.
bool writeGuiResources (const juce::File& resources, const juce::File& fontFile, const juce::File& licenceFile,
                        juce::String& error);

#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Preset and folder names are paths inside one bank, "/" between the segments.

// The text after the last "/" (the whole text when there is none).
juce::String leafName (const juce::String& path);

// The text before the last "/" (empty when there is none).
juce::String parentPath (const juce::String& path);

// `segment` inside the folder `parent`, or alone at the bank's top level.
juce::String childPath (const juce::String& parent, const juce::String& segment);

// A name typed to save under: split at every "/", blank pieces dropped, the others trimmed.
// Empty when nothing is left.
juce::String normalisePresetPath (const juce::String& typed);
} // namespace orv

#pragma once

#include <juce_core/juce_core.h>

// The current name of an analyzer known by an earlier name (when older banks and presets were
// made); any other name is returned unchanged. Exact, case-sensitive match of the whole name.
juce::String analyzerNameAlias (const juce::String& name);

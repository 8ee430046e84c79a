#pragma once

#include <juce_core/juce_core.h>

// What the editor's four selectors show for the processor's current names.
namespace orv
{
// The name's last path segment: presets and sequences are shown without their folders.
juce::String lastPathSegment (const juce::String& name);

// The analyzer's name, or "(none)".
juce::String shownAnalyzerName (const juce::String& analyzer);

// The voice without its leading analyzer name and "/", which every voice of that analyzer
// repeats; "(none)" for no voice.
juce::String shownVoiceName (const juce::String& analyzer, const juce::String& voice);

// The sequence's own name, or "(none)".
juce::String shownSequenceName (const juce::String& sequence);

// The preset's own name with " *" while it is modified, or "(no preset)".
juce::String shownPresetName (const juce::String& preset, bool modified);
} // namespace orv

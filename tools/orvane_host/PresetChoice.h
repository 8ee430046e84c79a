#pragma once

#include <juce_core/juce_core.h>

// The plug-in lists one host program per preset, named "<bank> / <preset>" (its presets' own
// names hold "/" between folders). On the command line a preset is "<bank>/<preset>", or its
// name alone ("Leads/Talkbox", or "Talkbox") when that names only one preset.

// "Factory / Leads/Talkbox" -> "Factory/Leads/Talkbox".
juce::String presetPathOfProgram (const juce::String& programName);

// The index of the program `wanted` names, or -1 with a message: no such preset (with the
// presets whose names contain it, if any), or a name alone that more than one preset has.
int findPresetProgram (const juce::StringArray& programNames, const juce::String& wanted, juce::String& error);

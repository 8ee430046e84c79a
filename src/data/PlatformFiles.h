#pragma once

#include <juce_core/juce_core.h>

// The few file-system services of the operating system the preset code relies on.

// The user's documents folder, where the preset import and export choosers open.
juce::File getUserDocumentsDir();

// Moves a file to the recycle bin, or deletes it when that is not possible (on Linux, JUCE
// moves to ~/.Trash or ~/.local/share/Trash/files only when one of them exists). True when
// the file is gone from its place, also when it was already missing.
bool moveToRecycleBinOrDelete (const juce::File& file);

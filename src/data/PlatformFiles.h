#pragma once

#include <juce_core/juce_core.h>

// The few file-system services of the operating system the preset code relies on.

// The user's documents folder, where the preset import and export choosers open.
juce::File getUserDocumentsDir();

// Moves a file to the recycle bin, or deletes it when no trash can be made. On Linux the
// trash is the freedesktop.org one in $XDG_DATA_HOME (made when missing), with the info file
// that lets the desktop restore the file. True when the file is gone from its place, also
// when it was already missing.
bool moveToRecycleBinOrDelete (const juce::File& file);

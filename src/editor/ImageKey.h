#pragma once

#include <juce_core/juce_core.h>

// An image key names a frame of a skin strip in two characters: the strip index + 33, then the
// frame + 33, both in "!" to "~" (0 to 93). The pickers use keys as their item texts.

juce::String encodeImageKey (int strip, int frame);

// False when the key is shorter than two characters or either lies outside "!" to "~"; the
// strip is not checked against the image table.
bool decodeImageKey (const juce::String& key, int& strip, int& frame);

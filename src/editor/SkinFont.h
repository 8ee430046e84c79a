#pragma once

#include <juce_graphics/juce_graphics.h>

// The skin's typeface at its own name and style, JUCE's default height (14); JUCE's default
// font when the skin has no typeface. Change only its height: restyled or renamed, JUCE 7
// would swap in an installed font.
juce::Font customFontOptions();

// The skin's typeface at `height` (limited by JUCE to 0.1 to 10000), or JUCE's default
// sans-serif font at that height when the skin has no typeface.
juce::Font makeSkinFont (float height);

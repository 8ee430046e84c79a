#pragma once

#include <juce_graphics/juce_graphics.h>

// A typeface made from font file bytes held in memory, or none when the font reader cannot
// take them (JUCE 7 on Linux would crash on such bytes rather than fail).
juce::Typeface::Ptr typefaceFromFontData (const juce::MemoryBlock& fontData);

// The skin's typeface at its own name and style, JUCE's default height (14); JUCE's default
// font when the skin has no typeface. Change only its height: restyled or renamed, JUCE 7
// would swap in an installed font.
juce::Font customFontOptions();

// The skin's typeface at `height` (limited by JUCE to 0.1 to 10000), or JUCE's default
// sans-serif font at that height when the skin has no typeface.
juce::Font makeSkinFont (float height);

#pragma once

#include <juce_graphics/juce_graphics.h>

// Decodes PNG bytes into an ARGB image; a null image for anything libpng does not read whole.
// JUCE 7's own PNG reader, built against the system libpng, returns from libpng's error
// callback instead of jumping out of it, so damaged data crashes it; this one uses libpng's
// simplified reader, which reports failure. Pictures of more than maxPngPixels are refused
// rather than allocated.
juce::Image decodePng (const void* data, size_t size);

constexpr size_t maxPngPixels = (size_t) 1 << 26; // 256 MB as ARGB

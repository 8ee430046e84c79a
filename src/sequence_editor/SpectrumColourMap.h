#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The spectrogram's 256 colours, from near-black through purple and red to pale yellow: index
// 0 is silence (or anything 70 dB below the loudest level), 255 the loudest.
using SpectrumColours = std::array<juce::PixelARGB, 256>;

// Built once per process on first use; safe to ask from several threads at once.
const SpectrumColours& spectrumColourMap();

// The table itself: the gradient's colour at i / 255 for each entry.
SpectrumColours buildSpectrumColourMap();

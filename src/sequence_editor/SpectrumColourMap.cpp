/*
 * Builds the spectrogram's 256-entry colour table by sampling a six-stop gradient, and hands out
 * one shared instance of it.
 */
#include "SpectrumColourMap.h"

SpectrumColours buildSpectrumColourMap()
{
    juce::ColourGradient gradient;
    gradient.addColour (0.0, juce::Colour (0xff000004));
    gradient.addColour (0.25, juce::Colour (0xff420a68));
    gradient.addColour (0.5, juce::Colour (0xff932667));
    gradient.addColour (0.7, juce::Colour (0xffdd513a));
    gradient.addColour (0.85, juce::Colour (0xfffca50a));
    gradient.addColour (1.0, juce::Colour (0xfffcffa4));

    SpectrumColours map;

    // Entry i samples position i / 255, so entry 0 takes the first stop's colour and entry 255 the
    // last stop's.
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = gradient.getColourAtPosition ((double) i / 255.0).getPixelARGB();

    return map;
}

const SpectrumColours& spectrumColourMap()
{
    // A function-local static is built exactly once, even when two threads ask first together.
    static const SpectrumColours map = buildSpectrumColourMap();
    return map;
}

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One analyzer of an analyzer bank: its name and band layout. The band responses themselves
// stay in the bank and are read on demand (VoiceLibrary::readAnalyzerResponses).
struct AnalyzerEntry
{
    static constexpr int maxBands = 64;
    static constexpr int gridPoints = 1024; // responses: point g at 10 * 2400^(g / 1023) Hz

    juce::String name;        // full name, such as "Modern/Bark 24"
    juce::String description;
    juce::String entry;       // name of the bank entry holding the responses
    juce::String bankFile;    // bank file name without extension
    int numBands = 0;         // 1 to 64
    std::vector<float> centresHz;
    std::vector<float> makeupGains;
};

#pragma once

#include <juce_core/juce_core.h>

// One voice of a voice bank: a set of per-band kernels built for one analyzer. The kernel
// samples stay in the bank and are read on demand (VoiceLibrary::readVoiceKernels).
struct VoiceEntry
{
    static constexpr int maxBands = 64;
    static constexpr int maxKernelLength = 8192;

    int numBands = 0;          // 1 to 64
    int kernelLength = 0;      // 1 to 8192
    int centreSample = 0;      // index of the kernel's centre sample
    float kernelRate = 48000.0f; // sample rate of the kernels, Hz

    juce::String name;         // full name, "<analyzer>/<style>"
    juce::String analyzer;     // full name of the analyzer it was built for
    juce::String technique;
    juce::String method;       // the technique when the bank gives none
    juce::String description;
    juce::String entry;        // name of the bank entry holding the kernels
    juce::String bankFile;     // bank file name without extension
};

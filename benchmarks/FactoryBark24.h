#pragma once

#include "data/VoiceLibrary.h"
#include "engine/VoiceKernels.h"

#include <vector>

// The factory analyzer "Modern/Bark 24" and the voice a new instance plays with it
// ("Modern/Bark 24/Precise"), read from the built bundle's banks the way the plug-in reads
// them, so that the benchmarks time the real band layout and kernels.
struct FactoryBark24
{
    AnalyzerEntry analyzer;
    std::vector<float> responses;
    VoiceEntry voice;
    VoiceKernels kernels;
    bool loaded = false;

    FactoryBark24()
    {
        VoiceLibrary library;
        library.rescan (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), juce::File());

        const int analyzerIndex = library.findAnalyzer ("Modern/Bark 24");
        const int voiceIndex = library.findVoice ("Modern/Bark 24/Precise");
        std::vector<float> samples;

        if (analyzerIndex < 0 || voiceIndex < 0 || ! library.readAnalyzerResponses (analyzerIndex, responses)
            || ! library.readVoiceKernels (voiceIndex, samples))
            return;

        analyzer = library.getAnalyzers()[(size_t) analyzerIndex];
        voice = library.getVoices()[(size_t) voiceIndex];
        loaded = buildVoiceKernels (kernels, voice, samples.data());
    }

    static constexpr const char* missing = "\"Modern/Bark 24\" or its voice is missing from the built bundle";
};

// Feeds arbitrary bytes to the bank metadata parser as an analyzer or voice bank's
// "__META__" entry; whatever records it accepts must lie within their limits.
#include "FuzzEntryPoint.h"
#include "data/VoiceLibrary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    VoiceLibrary library;
    const juce::MemoryBlock meta (data, size);

    if (! library.loadBankMetadata (meta, juce::File ("/nonexistent/Fuzz.orv"), true))
        return 0;

    for (const auto& a : library.getAnalyzers())
        if (a.numBands < 1 || a.numBands > 64)
            std::abort();

    for (const auto& v : library.getVoices())
        if (v.numBands < 1 || v.numBands > 64 || v.kernelLength < 1 || v.kernelLength > 8192
            || v.centreSample < 0 || v.centreSample >= v.kernelLength || ! (v.kernelRate > 0.0f))
            std::abort();

    // Lookups over whatever was accepted; reading data fails cleanly (no such file).
    if (! library.getVoices().empty())
    {
        library.findVoice (library.getVoices().front().name);
        std::vector<float> kernels;
        library.readVoiceKernels (0, kernels);
    }

    if (! library.getAnalyzers().empty())
        library.findAnalyzer (library.getAnalyzers().front().name);

    return 0;
}

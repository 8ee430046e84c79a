/*
 * Looks up and builds the analyzer band matrices and voice kernels that loads need, each keyed by
 * a BuildSource: the bank file's path and identity, plus a description of what was read from it.
 * Each lookup first checks that the file exists. It then returns a kept build when the key
 * matches; otherwise it reads and builds the item, and keeps it with a byte cost for RecentBuilds
 * to weigh.
 */
#include "LoadCache.h"

#include <utility>

namespace
{
// The bank file of a library item and what of it was read, as a build's source.
BuildSource sourceOf (const VoiceLibrary& library, int bankIndex, juce::StringArray read)
{
    // An index outside the library's banks gives an empty source, so nothing is looked up or kept
    // for it.
    if (bankIndex < 0 || (size_t) bankIndex >= library.getBanks().size())
        return {};

    const auto& path = library.getBanks()[(size_t) bankIndex].path;
    // The path goes first in the key, ahead of the item's name, entry and shape, so the same item
    // in two banks never shares a key.
    read.insert (0, path);
    return { std::move (read), FileIdentity::of (juce::File (path)) };
}
} // namespace

BuildSource LoadCache::analyzerSource (const VoiceLibrary& library, int index, int bins, double sampleRate)
{
    const int bank = library.getAnalyzerBankIndex (index);

    if (bank < 0)
        return {};

    const auto& a = library.getAnalyzers()[(size_t) index];
    // The bin count and the rate, to six decimals, are part of the key: a prepare at another rate
    // or FFT size finds no kept matrix and builds a new one.
    return sourceOf (library, bank, { a.name, a.entry, juce::String (a.numBands) + " bands, " + juce::String (bins)
                                                           + " bins at " + juce::String (sampleRate, 6) + " Hz" });
}

std::shared_ptr<const BandMatrix> LoadCache::bandMatrix (const VoiceLibrary& library, int index, int bins,
                                                         double sampleRate, BuildSource& source)
{
    if (! source.file.exists)
        return nullptr;

    if (auto kept = analyzers.find (source))
        return kept;

    // The responses are read into the member buffer, which is reused from load to load; passing
    // the source's file lets the version actually read be written back into the caller's source.
    if (! library.readAnalyzerResponses (index, responses, &source.file))
        return nullptr;

    auto built = std::make_shared<BandMatrix>();
    buildBandMatrix (*built, library.getAnalyzers()[(size_t) index], responses.data(), responses.size(), bins, sampleRate);
    // The cost kept counts the matrix object and the floats of both its weight vectors.
    analyzers.keep (source, built, sizeof (BandMatrix) + (built->weights.size() + built->groupWeights.size()) * sizeof (float));
    return built;
}

std::shared_ptr<const VoiceKernels> LoadCache::voiceKernels (const VoiceLibrary& library, int index,
                                                             std::vector<float>& scratch)
{
    const int bank = library.getVoiceBankIndex (index);

    if (bank < 0)
        return nullptr;

    // The kernels as built depend on the shape the library read them as, not only on the file.
    const auto& v = library.getVoices()[(size_t) index];
    auto source = sourceOf (library, bank, { v.name, v.entry, juce::String (v.numBands) + " " + juce::String (v.kernelLength)
                                                                  + " " + juce::String (v.centreSample) + " "
                                                                  + juce::String (v.kernelRate, 9) });

    if (! source.file.exists)
        return nullptr;

    if (auto kept = voices.find (source))
        return kept;

    auto built = std::make_shared<VoiceKernels>();

    // The build object exists before the read; if either the read or the build fails, it is
    // dropped and nothing is kept.
    if (! library.readVoiceKernels (index, scratch, &source.file) || ! buildVoiceKernels (*built, v, scratch.data()))
        return nullptr;

    voices.keep (source, built, sizeof (VoiceKernels) + built->samples.size() * sizeof (float));
    return built;
}

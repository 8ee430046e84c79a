#pragma once

#include "data/RecentBuilds.h"
#include "data/VoiceLibrary.h"
#include "engine/BandMatrix.h"
#include "engine/VoiceKernels.h"

#include <memory>
#include <vector>

// What analyzer and voice loads keep for the loads after them: the band matrices of the
// analyzers and the built kernels of the voices loaded most recently, each under the version
// of the bank file it was read from (see RecentBuilds). A host or validator stepping through
// the programs, or a musician through the presets, then reads a bank and builds a voice only
// the first time, and a bank rewritten since is read again. One per processor, used under its
// load lock; a build dropped here is freed by the loading thread, never under the callback lock.
class LoadCache
{
public:
    // Every factory voice's kernels fit (38 MB); the largest voice a bank can hold takes 12.6 MB.
    static constexpr size_t maxVoices = 32;
    static constexpr size_t maxVoiceBytes = (size_t) 48 << 20;

    // A band matrix takes about 100 kB for 24 bands at 48 kHz, at most 1 MB (64 bands at the
    // highest rates).
    static constexpr size_t maxAnalyzers = 16;
    static constexpr size_t maxAnalyzerBytes = (size_t) 8 << 20;

    // Where an analyzer's band matrix for that many FFT bins at that rate comes from, with its
    // bank file as it is now; no file when the index is not the library's.
    static BuildSource analyzerSource (const VoiceLibrary& library, int analyzerIndex, int bins, double sampleRate);

    // The analyzer's band matrix, kept or read and built now; null when its responses cannot
    // be read. `source`, the analyzerSource asked for, receives the version they were read from.
    std::shared_ptr<const BandMatrix> bandMatrix (const VoiceLibrary& library, int analyzerIndex, int bins,
                                                  double sampleRate, BuildSource& source);

    // The voice's kernels, kept or read and built now (the samples read into `scratch`); null
    // when they cannot be read or built.
    std::shared_ptr<const VoiceKernels> voiceKernels (const VoiceLibrary& library, int voiceIndex, std::vector<float>& scratch);

    size_t bytesKept() const noexcept { return analyzers.bytesKept() + voices.bytesKept(); }

private:
    RecentBuilds<BandMatrix> analyzers { maxAnalyzers, maxAnalyzerBytes };
    std::vector<float> responses; // the last ones read
    RecentBuilds<VoiceKernels> voices { maxVoices, maxVoiceBytes };
};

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
//
// What a processor's loads hold (MiB = 2^20 bytes): what is kept here, at most 48 MiB of voices
// and 8 MiB of band matrices; one voice's kernels more while they are built, or while they play
// after being dropped from here (up to 12.0 MiB); a band matrix while it is built (1.0 MiB);
// `responses` (0.25 MiB) and the processor's kernel scratch (64 x 8192 floats, 2.0 MiB). At most
// 71.25 MiB in all.
class LoadCache
{
public:
    // Every factory voice's kernels fit (36.6 MiB); the largest voice a bank can hold, 64 bands
    // of 8192 samples at six levels each, takes 12.0 MiB.
    static constexpr size_t maxVoices = 32;
    static constexpr size_t maxVoiceBytes = (size_t) 48 << 20;

    // A band matrix takes 97 KiB for 24 bands at 48 kHz, at most 1.0 MiB (64 bands of 2049 bins,
    // above 132 kHz).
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
    std::vector<float> responses; // the last ones read, at most 64 bands x 1024 points
    RecentBuilds<VoiceKernels> voices { maxVoices, maxVoiceBytes };
};

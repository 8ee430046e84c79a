#pragma once

#include "Sequence.h"

#include <atomic>
#include <memory>

namespace juce
{
class AudioFormatReader;
class File;
} // namespace juce

// Analyses an audio file into a spectral sequence the modulator can play in place of the live
// input: the same FFT layout as the live analysis (one FFT per hop, every second bin kept),
// the hops averaged on a 12.5 ms frame grid, played once. The file is streamed in blocks, so
// any length fits in bounded memory.
//
// Runs on a worker thread. `cancel` (may be null) is polled once per frame; `progress` (may be
// null) receives the fraction done, from 0 to 1. The result is an empty sequence when the
// reader has no samples, no channels or no positive rate, when the file is too short for one
// frame, or when the analysis was cancelled.
Sequence analyseAudioToSequence (juce::AudioFormatReader& reader, const std::atomic<bool>* cancel,
                                 std::atomic<float>* progress);

// A reader for a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file; null when the file cannot be opened
// as any of them.
std::unique_ptr<juce::AudioFormatReader> createAudioFileReader (const juce::File& file);

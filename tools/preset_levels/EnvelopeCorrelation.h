#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// An objective intelligibility figure for a vocoded phrase: how closely the short-time
// envelopes of the output follow those of the dry speech in the third-octave bands from 160 Hz
// to 4 kHz, where the cues of speech lie. The envelopes are compared over sliding 300 ms
// segments (each segment's level and offset removed, so a band that is merely louder or
// quieter is not penalised), the correlations averaged over bands and segments, after
// skipping frames where the speech is silent and finding the output's delay. 1 is the speech
// itself; a carrier that ignores the speech scores near 0. Both signals mono at `sampleRate`.
double envelopeCorrelation (const float* speech, const float* output, int numSamples, double sampleRate);

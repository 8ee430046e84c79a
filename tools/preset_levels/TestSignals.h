#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The two modulators every factory preset is measured with.

// The demo's phrase spoken by espeak-ng (about -20 dBFS RMS with peaks near -2 dBFS, as the
// program gives it), mono at the given rate. Empty, with a message, when espeak-ng cannot run.
juce::AudioBuffer<float> makeSpokenPhrase (double sampleRate, juce::String& error);

// White noise at -20 dBFS RMS, mono, the same samples on every run.
juce::AudioBuffer<float> makeNoise (double sampleRate, double seconds);

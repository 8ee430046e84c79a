#pragma once

#include "engine/ChannelBuffer.h"
#include "engine/Lfo.h"
#include "engine/RampEnvelope.h"

// Signal core of the Vowel module: five band-pass filters per channel at the formants of
// one of five vowels, morphing between neighbouring vowels, shifted in pitch, sharpened or
// widened, and mixed with the dry signal. An LFO moves the morph position; its depth fades
// in after each new note. Formants are designed once per span and their coefficients
// step linearly across it, so the sample loop holds no transcendental function.
class VowelFilter
{
public:
    static constexpr int numFormants = 5;
    static constexpr int numVowels = 5;

    struct Formant
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, weight = 0.0f;
        float frequency = 0.0f, q = 0.0f;  // the design's values, for inspection
    };

    struct FormantSet
    {
        Formant formants[numFormants];
    };

    // Allocates the LFO's and the fade's block buffers; the only allocations.
    void prepare (double sampleRate, int blockSize);
    // Clears the filter registers; the next span starts from fresh coefficients.
    void reset() noexcept;

    // Any span length works: a span longer than the prepared block runs in block-sized parts.
    // ppqPosition is the host position at the start of the block that startSample indexes.
    void process (float* left, float* right, int startSample, int endSample, double bpm, double ppqPosition,
                  bool transportRunning) noexcept;

    // The formant set at a morph position (wrapped into [0, 1): 1.2 acts as 0.2) and shift.
    FormantSet updateFormants (float position, float shiftSemitones) const noexcept;

    // Restarts the LFO fade: it holds 0 for half the LFO time, then rises to 1.
    void restartFade() noexcept;

    void setMorph (float value) noexcept;
    void setShift (float semitones) noexcept { shift = semitones; }
    void setSharpness (float value) noexcept;
    void setMix (float value) noexcept;
    void setLfoDepth (float value) noexcept;
    void setLfoTime (float seconds) noexcept;
    Lfo& getLfo() noexcept { return lfo; }

    const FormantSet& getCurrentFormants() const noexcept { return previous; }
    float getFadeValue() const noexcept { return fade.value; }

private:
    void processPart (float* left, float* right, int numSamples, double bpm, double ppqPosition,
                      bool transportRunning) noexcept;
    void clearState() noexcept;

    double sampleRate = 44100.0;
    int blockSize = 0;
    float morph = 0.4f, shift = 0.0f, sharpness = 0.5f, mix = 1.0f;
    float lfoDepth = 0.0f, lfoTime = 0.0f;
    float morphSmoothed = 0.4f, shiftSmoothed = 0.0f, mixSmoothed = 1.0f;
    float wetGain = 2.0f, dryGain = 0.0f;
    FormantSet previous;
    bool coefficientsValid = false;
    float state[2][numFormants][2] {};
    Lfo lfo;
    RampEnvelope fade;
    ChannelBuffer fadeBuffer;
};

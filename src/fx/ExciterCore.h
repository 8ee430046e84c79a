#pragma once

#include "StereoFilterRecord.h"

// Signal core of the Exciter: the band above the tune frequency is driven into a blend
// of second- and third-order Chebyshev harmonics (less drive while the band is loud),
// high-passed again and added to the untouched input.
class ExciterCore
{
public:
    ExciterCore();

    void prepare (double sampleRate);
    // Clears every filter history and the level follower.
    void reset();
    void process (float* left, float* right, int startSample, int endSample);

    void setTune (float hz);
    void setDrive (float value);
    void setTimbre (float value);
    void setDensity (float value);
    void setAmount (float value);

    // The tune frequency actually used, after the limits that keep harmonics below the band's top.
    float getEffectiveTune() const { return effectiveTune; }

private:
    void updateFilters();

    StereoFilterRecord highPass1, lowPass1, lowPass2, allPass, highPass2;
    float sampleRate = 44100.0f;
    float attack = 1.0f, release = 1.0f;
    float envelope = 0.0f;
    float tune = 2200.0f, effectiveTune = 2200.0f;
    float drive = 0.5f, timbre = 0.4f, density = 0.35f, amount = 0.0f;
};

#pragma once

#include "StereoFilterRecord.h"

// Signal core of the Bass enhancer: boosts the band below the split frequency, adds
// saturation harmonics of it and a sub-octave square that follows it, and lets a loud
// band duck its own boost (punch).
class BassCore
{
public:
    BassCore();

    void prepare (double sampleRate);
    // Clears every history, rearms the sub-octave trigger and empties the level follower.
    void reset();
    void process (float* left, float* right, int startSample, int endSample);

    void setFrequency (float hz);
    void setSub (float value);
    void setDrive (float value);
    void setPunch (float value);
    void setAmount (float value);

private:
    void updateDrive();
    void updateFilters();

    StereoFilterRecord bandLowPass, lowPass1, lowPass2, subSmooth, satHighPass, subHighPass;
    float sampleRate = 44100.0f;
    float attack = 1.0f, release = 1.0f;
    float envelope = 0.0f;
    float driveGain = 1.0f, satOffset = 0.0f, satNorm = 1.0f;
    int subArmed[2] { 1, 1 };
    float subValue[2] { 1.0f, 1.0f };
    float frequency = 100.0f;
    float sub = 0.0f, drive = 0.4f, punch = 0.3f, amount = 0.0f;
};

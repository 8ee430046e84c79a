#pragma once

#include "StereoBiquad.h"

#include <cstdint>
#include <vector>

// The chorus's signal path: two short delay lines whose read points four slow and fast
// oscillators move between a base delay and base + depth, read with cubic interpolation, with
// a little filtered feedback. The right side's wet signal is inverted for width.
class ChorusCore
{
public:
    static constexpr int numOscillators = 4;
    static constexpr float feedback = 0.1f;
    // The line holds 15 ms, the longest delay the intensity reaches (5 ms base + 10 ms depth).
    static constexpr double lineSeconds = 0.015;

    void prepare (double sampleRate);
    void release();
    void process (float* left, float* right, int startSample, int endSample) noexcept;

    void setMix (float newMix) noexcept;
    // 0..1: base delay 2 to 5 ms, depth 1 to 10 ms.
    void setIntensity (float intensity) noexcept;

    float getMix() const noexcept { return mix; }
    float getBase() const noexcept { return base; }
    float getDepth() const noexcept { return depth; }
    float getBaseTarget() const noexcept { return baseTarget; }
    float getDepthTarget() const noexcept { return depthTarget; }
    uint32_t getLineSize() const noexcept { return lineSize; }
    // Lines and feedback filters hold only zeros: a silent span then passes untouched.
    bool isAtRest() const noexcept { return atRest; }

private:
    // A silent span while at rest: only the oscillators, the smoothing and the write position
    // move on, as the full path would move them.
    void advanceAtRest (int numSamples) noexcept;
    // A run of at most 64 samples whose reads all lie further back than the run is long,
    // four samples at a time; returns the largest feedback magnitude written.
    float processRun (float* left, float* right, const float* delaysL, const float* delaysR, int n, bool dryOnly) noexcept;
    // processRun's reads and mix for the first `count` samples (a multiple of 8), eight at a
    // time (AVX2), into the outputs and the feedback: the same results to the bit.
    // The settled oscillators' delays of a run two samples at a time on eight lanes (AVX2),
    // with the operations of the four-lane loop; returns the shortest delay.
    float delaysEight (const float* curve, float* delaysL, float* delaysR, int n, float longestDelay) noexcept;
    void readsEight (float* left, float* right, const float* delaysL, const float* delaysR, float* feedL, float* feedR,
                     int count, bool dryOnly) noexcept;

    void write (float l, float r) noexcept
    {
        lineLeft[writeIndex] = l;
        lineRight[writeIndex] = r;

        if (writeIndex < guardEntries)
        {
            lineLeft[writeIndex + lineSize] = l;
            lineRight[writeIndex + lineSize] = r;
        }
    }

    double sampleRate = 0.0;
    uint32_t writeIndex = 0, lineSize = 0, mask = 0;
    // Each line holds lineSize entries and then copies of its first three, so that a read of
    // four entries in a row never wraps.
    static constexpr uint32_t guardEntries = 3;
    std::vector<float> lineLeft, lineRight;

    float mix = 0.5f;
    // A new chorus starts inside its line (intensity 0.5) rather than at delays longer than
    // the line holds; the parameter push that follows creation sets the real targets.
    float baseTarget = 0.0035f, base = 0.0035f;
    float depthTarget = 0.0055f, depth = 0.0055f;
    float phase[numOscillators] {}, increment[numOscillators] {};
    float smoothing = 0.0f;
    StereoBiquad highPass, lowPass;

    // Samples in a row of silent input whose feedback written into the lines and whose output
    // stayed below tailFloor; a line's worth of them ends the tail.
    static constexpr float tailFloor = 1.0e-20f;
    uint32_t quietRun = 0;
    bool atRest = false;
};

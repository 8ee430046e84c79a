#pragma once

// The limiter's signal path: a drive stage, a fast gain rider that pulls the louder channel
// down to the ceiling, and a soft clipper that catches what the rider lets through. The output
// never exceeds the ceiling of -0.3 dBFS.
class LimiterCore
{
public:
    // 10^(-0.3 / 20): -0.3 dBFS.
    static constexpr float ceiling = 0.96605087f;

    void prepare (double sampleRate) noexcept;
    void setDriveDb (float driveDb) noexcept;
    void setRelease (float milliseconds) noexcept;

    // Back to unity gain with cleared span maxima (switching off, releasing).
    void resetGain() noexcept;

    void process (float* left, float* right, int startSample, int endSample) noexcept;

    float softClip (float x) noexcept;

    // Maxima of the span processed last (cleared by takeSpanMaxima).
    void takeSpanMaxima (float& peakLeftOut, float& peakRightOut, float& overshootOut) noexcept;

    float getGain() const noexcept { return gain; }
    float getDrive() const noexcept { return drive; }
    float getReleaseMs() const noexcept { return releaseMs; }
    float getAttackFactor() const noexcept { return attackFactor; }
    float getReleaseFactor() const noexcept { return releaseFactor; }
    float getReductionDb() const noexcept;

private:
    // The per-sample path, which also updates the span maxima.
    void processSamples (float* left, float* right, int startSample, int endSample) noexcept;
    // process()'s resting path eight samples at a time (AVX2) from `start`, for as long as
    // every sample of an eight fits it; returns where it stopped. Updates the span maxima.
    int processRestingEight (float* left, float* right, int start, int endSample) noexcept;

    float sampleRate = 44100.0f;
    float drive = 1.0f;
    float releaseMs = 80.0f;
    float attackFactor = 0.1f;
    float releaseFactor = 0.001f;
    float gain = 1.0f;
    float overshoot = 0.0f;
    float peakLeft = 0.0f, peakRight = 0.0f;
};

#pragma once

#include "StereoBiquad.h"

#include <cstdint>
#include <vector>

// The echo's signal path: two delay lines of up to five seconds read at smoothed times (free,
// or synchronised to the host tempo), a feedback loop through optional filters and a soft
// saturator, ducking while the input is loud, and a ping-pong mode that crosses the sides.
// While linked, each pair of times (free, synced) plays the side set last on both sides;
// switching the link on makes the left side that one.
class EchoCore
{
public:
    static constexpr double maximumDelaySeconds = 5.0;

    EchoCore();

    void prepare (double sampleRate);
    void release();

    // Starts again from silence: the lines read as empty and the filters forget their past.
    void clear() noexcept;

    void process (float* left, float* right, int startSample, int endSample, double bpm) noexcept;

    void setWet (float newWet) noexcept;
    void setFeedback (float newFeedback) noexcept;
    void setLinked (bool on) noexcept;
    void setPingPong (bool on) noexcept { pingPong = on; }
    void setTempoSync (bool on) noexcept { tempoSync = on; }
    void setFreeTime (int side, float seconds) noexcept;
    void setSyncChoice (int side, int choice) noexcept;
    void setLowPassHz (float hz) noexcept;
    void setHighPassHz (float hz) noexcept;
    void setFilterEnabled (bool on) noexcept { filterEnabled = on; }

    float getWet() const noexcept { return wet; }
    float getFeedback() const noexcept { return feedback; }
    float getDecayTime() const noexcept { return decayTime; }
    bool isLinked() const noexcept { return linked; }
    bool isPingPong() const noexcept { return pingPong; }
    bool isTempoSync() const noexcept { return tempoSync; }
    bool isFilterEnabled() const noexcept { return filterEnabled; }
    // Delay times in seconds aimed at by the last process call, and their smoothed values.
    float getTargetTime (int side) const noexcept { return side == 0 ? targetLeft : targetRight; }
    double getDelayTime (int side) const noexcept { return side == 0 ? delayLeft : delayRight; }
    uint32_t getLineSize() const noexcept { return lineSize; }

    // Time for the echoes to fall by 60 dB at a feedback setting: 0.5 s at 0, 3.16 s at 0.5,
    // 20 s at 0.75.
    static float decayTimeFor (float feedback) noexcept;
    // Level of the first echo relative to the input for a pass gain.
    static float wetGainFor (float wet, float passGain) noexcept;
    // A synchronised time in seconds: quarter notes at the tempo, halved until it fits the line.
    static double syncedSeconds (float quarterNotes, double bpm) noexcept;
    // The tempo the module works with: a host tempo that is not positive counts as 120 bpm.
    static double usableTempo (double bpm) noexcept;

private:
    float readLine (const std::vector<float>& line, double delaySeconds) const noexcept;
    void designFilters() noexcept;

    double sampleRate = 0.0;
    uint32_t writeIndex = 0, lineSize = 0, mask = 0;
    // Entries written since the lines were last cleared (up to mask): older ones read as 0, so
    // switching on needs no clearing of the whole lines on the audio thread.
    uint32_t writtenSinceClear = 0;
    std::vector<float> lineLeft, lineRight;

    bool tempoSync = true, linked = true, pingPong = true;
    // Of each pair, the side set last (0 left, 1 right): the one that plays while linked.
    int freeSetLast = 0, syncSetLast = 0;
    float wet = 0.5f, feedback = 0.3f;
    float syncLeft = 0.75f, syncRight = 0.75f;
    float freeLeft = 0.1f, freeRight = 0.1f;
    float targetLeft = 0.375f, targetRight = 0.375f;
    // Smoothed in double: in float the one-pole glide stalls where a step falls below half an
    // ulp, up to 22 samples short of a 5 s target at 48 kHz.
    double delayLeft = 0.375, delayRight = 0.375;
    double delaySmoothing = 0.0;
    float decayTime = 0.5f;
    float duckAttack = 0.0f, duckRelease = 0.0f, duckLevel = 0.0f;
    bool filterEnabled = false;
    float lowPassHz = 20000.0f, highPassHz = 20.0f;
    StereoBiquad lowPass, highPass;
};

#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// Turns the modulator (the live input, or a played sequence) into one linear level per band
// of the current analyzer. The band-level array never moves, so others may keep a pointer.
class ModulatorAnalyzer
{
public:
    static constexpr int maxBands = 64;

    ModulatorAnalyzer();

    void prepare (double sampleRate, int blockSize);

    // Per-block settings, set from the parameters by the block processing.
    void setTransport (double bpm, double ppqPosition, bool isRunning) noexcept;
    void setAttackTime (float ms) noexcept { attackMs = ms; }
    void setReleaseTime (float ms) noexcept { releaseMs = ms; }
    void updateEnvelopeCoefficients() noexcept;
    void setEmphasis (float dbPerOctave) noexcept;
    void setGateThreshold (float linear) noexcept { gateThreshold = linear; }
    void setFreeze (bool shouldFreeze) noexcept;
    void setInputGain (float linear) noexcept { inputGain = linear; }
    void setLowCut (bool on) noexcept { lowCut = on; }
    void setSource (int newSource) noexcept { source = newSource; }
    void setSync (bool on) noexcept { sync = on; }
    void setSpeedFactor (float factor) noexcept { speedFactor = factor; }
    void setTriggerMode (int mode) noexcept { triggerMode = mode; }

    // Either channel may be null (no input).
    void processBlock (const float* left, const float* right, int numSamples) noexcept;

    void restartSequence() noexcept;
    void latchSequencePosition() noexcept;
    bool hasTriggeredSequenceEnded() const noexcept;
    bool isSequenceSourceActive() const noexcept;

    const float* getBandLevels() const noexcept { return bandLevels.data(); }
    int getNumBands() const noexcept { return numBands; }
    float getInputLevel() const noexcept { return inputLevel.load (std::memory_order_relaxed); }
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }

    double getSampleRate() const noexcept { return sampleRate; }
    double getTempo() const noexcept { return tempo; }
    double getPosition() const noexcept { return position; }
    bool isTransportRunning() const noexcept { return running; }
    float getAttackTime() const noexcept { return attackMs; }
    float getReleaseTime() const noexcept { return releaseMs; }
    float getEmphasis() const noexcept { return emphasis; }
    float getGateThreshold() const noexcept { return gateThreshold; }
    bool isFrozen() const noexcept { return freeze; }
    float getInputGain() const noexcept { return inputGain; }
    bool isLowCutOn() const noexcept { return lowCut; }
    int getSource() const noexcept { return source; }
    bool isSyncOn() const noexcept { return sync; }
    float getSpeedFactor() const noexcept { return speedFactor; }
    int getTriggerMode() const noexcept { return triggerMode; }

private:
    double sampleRate = 44100.0;
    double tempo = 120.0, position = 0.0;
    bool running = false;

    float attackMs = 2.0f, releaseMs = 40.0f, emphasis = 3.0f, gateThreshold = 0.0003f;
    float inputGain = 1.0f, speedFactor = 1.0f;
    bool freeze = false, lowCut = false, sync = true;
    int source = 0, triggerMode = 0;

    std::array<float, maxBands> bandLevels {};
    int numBands = 0;
    bool sequenceEnded = false;

    std::atomic<float> inputLevel { 0.0f }, inputPeak { 0.0f };
};

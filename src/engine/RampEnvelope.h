#pragma once

#include "ChannelBuffer.h"

// A one-shot ramp: an optional hold, an optional attack from the current value to `amount`,
// then a one-pole (or, in geometric mode, exponential-rise) approach to `endValue`. Used for
// the pitch envelope, the LFO fades and similar.
class RampEnvelope
{
public:
    void prepare (double sampleRate) noexcept;
    void setTempo (double bpm) noexcept;   // tempo factor 120 / bpm (1 when bpm <= 0)
    void setSync (bool on) noexcept;
    void updateCoefficient() noexcept;
    void reset() noexcept;

    // Starts a ramp; the current value is raised to at least `floor` first.
    void start (float amountScale, float floor) noexcept;

    // Writes one value per sample of [start, end) into channel 0 of the buffer.
    void render (ChannelBuffer& buffer, int start, int end) noexcept;

    double sampleRate = 0.0;
    float value = 0.0f;
    float amount = 1.0f;
    float endValue = 0.0f;
    float glideTime = 0.1f;   // seconds
    float holdTime = 0.0f;    // seconds, not scaled by the tempo
    int holdSamples = 0;
    float coefficient = 0.0f;
    float attackTime = 0.0f;  // seconds
    int attackSamples = 0;
    float attackStep = 0.0f, attackRatio = 0.0f, attackTarget = 0.0f;
    bool additive = false;    // start adds amount to the current value, soft-limited
    float ceiling = 2.0f;
    bool geometric = false;   // values stay at 0.001 or more and rise geometrically
    bool tempoSync = true;
    float tempoFactor = 1.0f;
};

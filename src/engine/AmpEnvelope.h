#pragma once

#include "ChannelBuffer.h"
#include "NoteAccumulator.h"

// A note voice's amplitude envelope: attack (linear or exponential), a decay that blends
// towards the sustain level, an optional sustain fade, the sustain pedal, and release.
// A note-on adds its velocity gain to the engine's amp accumulator when linked, so notes
// started close together peak higher.
class AmpEnvelope
{
public:
    enum State
    {
        stateOff = 0,
        stateAttack = 1,
        stateDecay = 2,
        stateReleaseDuringDecay = 3,
        stateSustain = 4,
        statePedalHeld = 5,
        stateRelease = 6
    };

    // Below this level (-140 dB) a release or sustain counts as finished: a float decaying
    // by multiplication would otherwise take many seconds to reach exactly 0.
    static constexpr float silenceFloor = 1.0e-7f;

    void prepare (double sampleRate) noexcept;
    void updateCoefficients() noexcept;

    void setAttackTime (float seconds) noexcept { attackTime = seconds; updateCoefficients(); }
    void setDecayTime (float seconds) noexcept { decayTime = seconds; updateCoefficients(); }
    void setSustainFadeTime (float seconds) noexcept { sustainFadeTime = seconds; updateCoefficients(); }
    void setReleaseTime (float seconds) noexcept { releaseTime = seconds; updateCoefficients(); }
    void setSync (bool on) noexcept { tempoSync = on; updateCoefficients(); }
    void setTempo (double bpm) noexcept;

    // Note-on for a velocity above 0 (the level is raised to `floor` first), note-off for 0.
    void gate (float velocity, float floor) noexcept;

    // Note-off without a velocity; also used when the pedal lets go of a pending note.
    void release() noexcept;

    // A note-off that arrives while the sustain pedal is down.
    void holdByPedal() noexcept;

    // The sustain pedal was released.
    void pedalUp() noexcept;

    void reset() noexcept;

    // Writes the level of every sample of [start, end) into channel 0 of the buffer.
    void render (ChannelBuffer& buffer, int start, int end) noexcept;

    bool isActive() const noexcept { return state != stateOff; }

    double sampleRate = 0.0;   // 0: unprepared, gate and release do nothing
    float level = 0.0f;
    float velocityGain = 0.0f;
    int state = stateOff;
    float peak = 0.0f;
    float attackStep = 0.0f;
    float attackCoefficient = 0.0f;
    float decayMultiplier = 0.0f, sustainMultiplier = 0.0f;
    float velocitySensitivity = 1.0f;
    bool exponentialAttack = false;
    float attackTime = 0.0f, decayTime = 0.0f, sustainFadeTime = 8.0f, releaseTime = 0.0f;
    float decayCoefficient = 0.0f, sustainFadeCoefficient = 1.0f, releaseCoefficient = 0.0f;
    float baseSustain = 0.0f;                       // the owner's sustain level, used unsmoothed
    float smoothedSustain = 0.0f, sustainTarget = 0.0f; // second sustain term, smoothed over 5 ms
    float smoothingCoefficient = 1.0f;
    bool tempoSync = true;
    float tempoFactor = 1.0f;
    bool pedalPending = false;
    NoteAccumulator* sharedLevel = nullptr;         // the engine's amp accumulator, may be null

private:
    float sustainLevel() const noexcept;
    void continueDecayFromLevel (float s) noexcept;
};

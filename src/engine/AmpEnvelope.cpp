/*
 * Runs the envelope as a per-sample state machine. gate, release, holdByPedal and pedalUp only
 * change state, peak and the multipliers, while render advances the level each sample and writes
 * it to channel 0. Times become one-pole coefficients in updateCoefficients, which prepare,
 * setTempo and each setter call. Decay and sustain compute level as peak times a blend of a
 * decaying multiplier and the sustain term, so the decay lands on the sustain level even while
 * that level changes.
 */
#include "AmpEnvelope.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float endThreshold = 0.00390625f; // 2^-8
}

void AmpEnvelope::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    level = 0.0f;
    state = stateOff;
    peak = 0.0f;
    pedalPending = false;
    updateCoefficients();
}

void AmpEnvelope::setTempo (double bpm) noexcept
{
    // 60 bpm gives a factor of 2, doubling every synced time; a tempo of 0 or less gives 1.
    tempoFactor = bpm > 0.0 ? (float) (120.0 / bpm) : 1.0f;
    updateCoefficients();
}

void AmpEnvelope::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const double sr = sampleRate;
    const double f = tempoSync ? tempoFactor : 1.0;
    // At 48 kHz, a 0.1 s time gives exp (-1 / 4800), so after 4800 samples the remaining distance
    // has shrunk to about 1/e.
    auto perSample = [sr] (double seconds) { return (float) std::exp (-1.0 / (sr * seconds)); };

    // A zero time gives coefficient 0: gate skips a zero attack, render skips a zero decay, and a
    // zero release reaches silence on the next sample.
    attackCoefficient = f * attackTime > 0.0 ? perSample (f * attackTime) : 0.0f;
    decayCoefficient = decayTime != 0.0f ? perSample (decayTime * f) : 0.0f;

    const double fade = f * sustainFadeTime;
    // At 8 s or more after scaling there is no fade (coefficient 1). With sync on, the default 8 s
    // fades at 240 bpm, because it becomes 4 s.
    sustainFadeCoefficient = fade >= 8.0 ? 1.0f : (fade != 0.0 ? perSample (fade) : 0.0f);

    smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (sr * 0.005)));
    releaseCoefficient = releaseTime != 0.0f ? perSample (releaseTime * f) : 0.0f;
}

float AmpEnvelope::sustainLevel() const noexcept
{
    return std::min (smoothedSustain + baseSustain, 1.0f);
}

// Rescales the decay so it continues from the current level towards sustain level s.
void AmpEnvelope::continueDecayFromLevel (float s) noexcept
{
    // Solves level = (d (1 - s) + m s) peak for d, with m = sustainMultiplier. For example, level
    // 0.5, peak 1, s 0.2 and m 1 give (0.5 - 0.2) / 0.8 = 0.375. Callers ensure peak > 0 and s <
    // 1.
    decayMultiplier = std::min (1.0f, (level / peak - s * sustainMultiplier) / (1.0f - s));
}

void AmpEnvelope::gate (float velocity, float floor) noexcept
{
    if (sampleRate == 0.0)
        return;

    // Sensitivity 0.5 and velocity 0.4 give 0.2 + 0.5 = 0.7; sensitivity 0 gives 1 for every
    // velocity.
    velocityGain = velocitySensitivity * velocity + (1.0f - velocitySensitivity);

    if (velocity > 0.0f && floor > level)
        level = floor;

    if (velocity == 0.0f)
    {
        if (state != stateOff)
            release();

        return;
    }

    float sum;

    if (sharedLevel != nullptr)
    {
        // Linked notes add their gain to the shared running sum, so a second 0.7 note-on reaches
        // 1.4 before softSaturate. An unlinked retrigger stacks on the note's own level.
        sum = velocityGain + sharedLevel->value;
        sharedLevel->value = sum;
    }
    else
    {
        sum = velocityGain + level;
    }

    decayMultiplier = 1.0f;
    sustainMultiplier = 1.0f;
    pedalPending = false;
    peak = std::max (softSaturate (sum), level);

    if (attackTime == 0.0f)
    {
        // With no attack, the level stays put until render's next decay or sustain step sets it
        // from peak.
        state = decayCoefficient != 0.0f ? stateDecay : stateSustain;
        return;
    }

    state = stateAttack;

    if (! exponentialAttack)
    {
        const double f = tempoSync ? tempoFactor : 1.0;
        const double samples = (double) attackTime * f * sampleRate;
        // An attack of 0.01 s at 48 kHz from 0 to peak 1 takes 480 samples of about 0.00208 each.
        attackStep = samples > 0.0 ? (float) ((peak - level) / samples) : peak - level;
    }
}

void AmpEnvelope::release() noexcept
{
    if (sampleRate == 0.0 || state == stateOff)
        return;

    const float s = sustainLevel();
    pedalPending = false;

    // A note released above the sustain target during attack or decay keeps decaying from its
    // current level. peak > 0 and s < 1 keep continueDecayFromLevel from dividing by zero.
    if ((state == stateAttack || state == stateDecay) && level > peak * sustainMultiplier * s
        && decayCoefficient > 0.0f && peak > 0.0f && s < 1.0f)
    {
        continueDecayFromLevel (s);
        state = stateReleaseDuringDecay; // the decay goes on until the release is steeper
    }
    else
    {
        state = stateRelease;
    }
}

void AmpEnvelope::holdByPedal() noexcept
{
    if (sampleRate == 0.0 || state == stateOff)
        return;

    if (state == stateDecay)
    {
        // The decay runs on; pedalPending makes it end in statePedalHeld and lets pedalUp release
        // it.
        pedalPending = true;
        return;
    }

    if (state == stateAttack)
    {
        pedalPending = true;
        const float s = sustainLevel();

        // An attack cut short continues as a decay from the current level, or is held if there is
        // no decay. If s reaches 1, the attack runs to its end and then decays into
        // statePedalHeld.
        if (decayCoefficient > 0.0f && peak > 0.0f && s < 1.0f)
        {
            continueDecayFromLevel (s);
            state = stateDecay;
        }
        else if (decayCoefficient <= 0.0f || peak <= 0.0f)
        {
            state = statePedalHeld;
        }

        return;
    }

    // Every other active state, including a release under way, becomes statePedalHeld, whose level
    // render recomputes from peak and the sustain term.
    state = statePedalHeld;
}

void AmpEnvelope::pedalUp() noexcept
{
    // Only a held note or a pending one is released; otherwise nothing changes.
    if (state == statePedalHeld)
        state = stateRelease;
    else if (pedalPending)
        release();
}

void AmpEnvelope::reset() noexcept
{
    state = stateOff;
    level = 0.0f;
    pedalPending = false;
    // The sustain term snaps to its target so the next note starts without a glide.
    smoothedSustain = sustainTarget;
}

void AmpEnvelope::render (ChannelBuffer& buffer, int start, int end) noexcept
{
    float* out = buffer.getChannel (0);
    start = std::max (0, start);
    end = std::min (end, buffer.getSize());

    if (out == nullptr || start >= end)
        return;

    for (int i = start; i < end; ++i)
    {
        // A held note with no sustain fade and a settled aftertouch term repeats one level:
        // write it for the rest of the span at once.
        if (state == stateSustain && sustainFadeCoefficient == 1.0f && smoothedSustain == sustainTarget)
        {
            level = sustainMultiplier * peak * sustainLevel();

            // A note already at silence here is ended and the rest of the span is filled with 0.
            if (level <= silenceFloor)
            {
                state = stateOff;
                level = 0.0f;
            }

            std::fill (out + i, out + end, level);
            return;
        }

        if (smoothedSustain != sustainTarget)
        {
            smoothedSustain += (sustainTarget - smoothedSustain) * smoothingCoefficient;

            if (std::abs (sustainTarget - smoothedSustain) < 0.000001f)
                smoothedSustain = sustainTarget;
        }

        const float s = sustainLevel();

        switch (state)
        {
            case stateOff:
                level = 0.0f;
                break;

            case stateAttack:
                if (exponentialAttack)
                {
                    level = (level - peak) * attackCoefficient + peak;

                    if (peak - level < endThreshold)
                    {
                        level = peak;
                        state = stateDecay;
                    }
                }
                else
                {
                    level += attackStep;

                    if (level >= peak)
                    {
                        level = peak;
                        state = stateDecay;
                    }
                }
                break;

            case stateDecay:
                if (decayCoefficient == 0.0f)
                {
                    state = pedalPending ? statePedalHeld : stateSustain;
                    break;
                }

                decayMultiplier *= decayCoefficient;
                sustainMultiplier *= sustainFadeCoefficient;
                // peak 1, s 0.25, decayMultiplier 0.5 and sustainMultiplier 1 give 0.5 * 0.75 +
                // 0.25 = 0.625. As decayMultiplier falls, the level settles at s *
                // sustainMultiplier * peak.
                level = (decayMultiplier * (1.0f - s) + sustainMultiplier * s) * peak;

                if (std::abs (decayMultiplier) < endThreshold)
                    state = pedalPending ? statePedalHeld : stateSustain;
                break;

            case stateReleaseDuringDecay:
                decayMultiplier *= decayCoefficient;
                sustainMultiplier *= sustainFadeCoefficient;
                level = (decayMultiplier * (1.0f - s) + sustainMultiplier * s) * peak;

                // Hands over to the release once the release's per-sample drop, (1 -
                // releaseCoefficient) * level, is at least the decay's drop towards sustain, or
                // once the decay is spent.
                if ((1.0f - releaseCoefficient) * level >= (level - s * sustainMultiplier * peak) * (1.0f - decayCoefficient)
                    || std::abs (decayMultiplier) < endThreshold)
                    state = stateRelease;
                break;

            case stateSustain:
                sustainMultiplier *= sustainFadeCoefficient;
                level = sustainMultiplier * peak * s;

                if (level <= silenceFloor)
                {
                    state = stateOff;
                    level = 0.0f;
                }
                break;

            case statePedalHeld:
                sustainMultiplier *= sustainFadeCoefficient;
                // Held notes never end on their own, even at silence; only pedalUp or reset ends
                // them.
                level = sustainMultiplier * peak * s;
                break;

            case stateRelease:
                level *= releaseCoefficient;

                if (level <= silenceFloor)
                {
                    state = stateOff;
                    level = 0.0f;
                }
                break;

            default:
                state = stateOff;
                level = 0.0f;
                break;
        }

        out[i] = level;
    }
}

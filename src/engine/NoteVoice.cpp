#include "NoteVoice.h"

#include "DspMath.h"
#include "RandomGenerator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double noteToHz (double pitch) noexcept
{
    return 440.0 * std::exp2 ((pitch - 69.0) / 12.0);
}

double energyOf (const float* table, int length) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
        sum += (double) table[i] * table[i];

    return sum;
}

void normaliseTo (float* table, int length, double targetEnergy) noexcept
{
    const double energy = energyOf (table, length);

    if (energy > 1e-30)
    {
        const auto gain = (float) std::min (64.0, std::sqrt (targetEnergy / energy));

        for (int i = 0; i < length; ++i)
            table[i] *= gain;
    }
}

// A leaky integral whose gain is 1 at the fundamental, mixed with `directMix` of the input.
void integrate (float* table, int length, float directMix) noexcept
{
    double mean = 0.0;
    for (int i = 0; i < length; ++i)
        mean += table[i];
    mean /= length;

    const double step = twoPi / length;
    double running = 0.0, newMean = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double centred = table[i] - mean;
        running += centred * step;
        table[i] = (float) (centred * directMix + running);
        newMean += table[i];
    }

    newMean /= length;

    for (int i = 0; i < length; ++i)
        table[i] -= (float) newMean;
}

// Four-point read with wrap-around of a power-of-two table.
inline float readTable (const float* table, int mask, float position) noexcept
{
    const float floored = std::floor (position);
    const int i = (int) floored;
    const float t = position - floored;
    return catmullRom (t, table[(i - 1) & mask], table[i & mask], table[(i + 1) & mask], table[(i + 2) & mask]);
}
} // namespace

NoteVoice::NoteVoice()
{
    for (auto& table : tables)
        table.assign ((size_t) maxTableLength, 0.0f);

    scratch.assign ((size_t) maxTableLength, 0.0f);

    pitchRamp.amount = 1.0f;
    pitchRamp.endValue = 0.0f;
    pitchRamp.glideTime = 0.1f;
    pitchRamp.ceiling = 2.0f;
    pitchRamp.additive = false;
    pitchRamp.tempoSync = true;

    vibratoFade.amount = 0.0f;
    vibratoFade.endValue = 1.0f;
    vibratoFade.geometric = true;
}

void NoteVoice::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (1, newBlockSize);

    expressionCoefficient = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    fadeStep = (float) (1.0 / std::max (0.005 * sampleRate, 1.0));

    for (int k = 0; k < 2; ++k)
    {
        std::fill (tables[(size_t) k].begin(), tables[(size_t) k].end(), 0.0f);
        tableLength[(size_t) k] = minTableLength;
        tableEmpty[(size_t) k] = true;
    }

    phases.fill (0.0f);

    ampEnvelope.sustainFadeTime = 8000.0f;
    ampEnvelope.prepare (sampleRate);
    pitchRamp.prepare (sampleRate);
    vibratoFade.amount = 0.0f;
    vibratoFade.endValue = 1.0f;
    vibratoFade.geometric = true;
    vibratoFade.prepare (sampleRate);

    for (auto* buffer : { &ampBuffer, &pitchEnvBuffer, &vibratoFadeBuffer, &pitchBuffer })
        buffer->allocate (sampleRate, blockSize);

    oscLeft.assign ((size_t) blockSize, 0.0f);
    oscRight.assign ((size_t) blockSize, 0.0f);

    reset();
}

void NoteVoice::setTempo (double bpm) noexcept
{
    // Each recomputes with the factor only while its sync is on.
    ampEnvelope.setTempo (bpm);
    pitchRamp.setTempo (bpm);
    vibratoFade.setTempo (bpm);
}

void NoteVoice::reset() noexcept
{
    ampEnvelope.reset();
    pitchRamp.reset();
    vibratoFade.reset();
    sounding = false;
    fading = false;
    fadeGain = 1.0f;
    note = -1;
    phases.fill (0.0f);
}

void NoteVoice::startFade() noexcept
{
    fading = true;
    fadeGain = 1.0f;
}

bool NoteVoice::isReleasing() const noexcept
{
    const int state = ampEnvelope.state;
    return fading || state == AmpEnvelope::stateOff || state == AmpEnvelope::stateReleaseDuringDecay
           || state == AmpEnvelope::stateRelease;
}

float NoteVoice::startPitch() const noexcept
{
    return targetNote + tuning + fineTuning + pitchWheelRange * pitchWheel + smoothedBend;
}

void NoteVoice::start (int newNote, float velocity, float floor, const CarrierSource& carrier) noexcept
{
    if (fading)
        reset();

    const bool wasSounding = sounding;
    note = newNote;
    targetNote = (float) newNote;

    if (! wasSounding)
        glidedNote = targetNote;

    gate = velocity;
    sounding = true;
    ampEnvelope.gate (velocity, 0.0f);

    float amount = pitchEnvSensitivity * velocity + (1.0f - pitchEnvSensitivity);

    if (pitchAccumulator != nullptr)
    {
        amount += pitchAccumulator->value;
        pitchAccumulator->value = amount;
        const float h = pitchAccumulator->ceiling;

        if (amount > 1.0f)
            amount = h - (h - 1.0f) / amount;
        else if (amount < -1.0f)
            amount = -h - (h - 1.0f) / amount;
    }

    pitchRamp.start (amount, floor);
    vibratoFade.start (1.0f, 0.0f);

    if (wasSounding)
        return;

    for (auto& phase : phases)
        phase = randomFloat() * carrier.getStartPhaseSpread();

    lastPitch = startPitch();
    const int slot = carrier.getCurrentSlotIndex();
    buildPeriodTable (currentTable ^ 1, carrier.getSlot (slot ^ 1), carrier, lastPitch);
    buildPeriodTable (currentTable, carrier.getSlot (slot), carrier, lastPitch);
}

void NoteVoice::noteOff() noexcept
{
    gate = 0.0f;
    ampEnvelope.gate (0.0f, 0.0f);
}

//==============================================================================
void NoteVoice::buildPeriodTable (int k, const CarrierSource::GrainSlot& slot, const CarrierSource& carrier, float pitch) noexcept
{
    k &= 1;
    const double f0 = noteToHz (pitch);
    int length = minTableLength;

    if (f0 > 0.0)
    {
        const double wanted = 2.0 * sampleRate / f0;
        while (length < wanted && length < maxTableLength)
            length *= 2;
    }

    float* table = tables[(size_t) k].data();
    std::fill_n (table, maxTableLength, 0.0f);
    tableLength[(size_t) k] = length;
    tableEmpty[(size_t) k] = true;

    // A pitch at or above Nyquist (or not a number) makes a silent table: it could not be
    // played anyway, and placing grains at such a step would take unbounded work.
    if (! slot.valid || ! (f0 > 0.0) || f0 >= 0.5 * sampleRate)
        return;

    const double step = length * f0 / carrier.getLevelBaseRate();
    const auto amplitude = (float) std::min (16.0, std::sqrt (220.0 / f0));
    const float balance = carrier.getColourBalance();
    const auto second = (int) ((float) length * carrier.getColourPosition());
    bool placed = false;

    if (slot.single)
    {
        placed |= placeGrain (table, length, slot.first, 0, 2.0f - std::abs (balance), step, amplitude);
        placed |= placeGrain (table, length, slot.first, second, -balance, step, amplitude);
    }
    else
    {
        placed |= placeGrain (table, length, slot.first, 0, 1.0f, step, amplitude);
        placed |= placeGrain (table, length, slot.second, 0, 1.0f - std::abs (balance), step, amplitude);
        placed |= placeGrain (table, length, slot.second, second, -balance, step, amplitude);
    }

    tableEmpty[(size_t) k] = ! placed;

    if (placed)
        applyTone (table, length, carrier.getToneIntegration(), carrier.getToneDirectMix());
}

bool NoteVoice::placeGrain (float* table, int length, const CarrierSource::Grain& grain, int position,
                            float gain, double step, float amplitude) noexcept
{
    if (! grain.nonEmpty || gain == 0.0f)
        return false;

    const float* samples = grain.getSamples();
    const double centre = grain.centreOffset;
    const int mask = length - 1;
    const float scale = grain.gain * amplitude * gain;
    const double inverseStep = 1.0 / step;

    const auto first = (int64_t) std::ceil ((-1.0 - centre) * step + position);
    const auto last = (int64_t) std::floor (((double) grain.length - centre) * step + position);

    for (int64_t i = first; i <= last; ++i)
    {
        const double x = (double) (i - position) * inverseStep + centre;

        if (x <= -1.0 || x >= (double) grain.length)
            continue;

        const double floored = std::floor (x);
        const auto j = (int) floored;
        const auto t = (float) (x - floored);
        const float v = samples[j] + t * (samples[j + 1] - samples[j]);

        // The mask is the mathematical modulo for negative indices too.
        table[(size_t) (i & mask)] += scale * v;
    }

    return true;
}

void NoteVoice::applyTone (float* table, int length, float integration, float directMix) noexcept
{
    const float count = 2.0f * integration;

    if (! (count > 0.0f))
        return;

    const double e0 = energyOf (table, length);
    float* copy = scratch.data();

    if (count < 1.0f)
    {
        std::copy_n (table, length, copy);
        integrate (table, length, directMix);
        normaliseTo (table, length, e0);

        for (int i = 0; i < length; ++i)
            table[i] = (1.0f - count) * copy[i] + count * table[i];
    }
    else
    {
        integrate (table, length, directMix);

        if (count > 1.0f)
        {
            normaliseTo (table, length, e0);
            std::copy_n (table, length, copy);
            integrate (table, length, directMix);

            if (count < 2.0f)
            {
                normaliseTo (table, length, e0);

                for (int i = 0; i < length; ++i)
                    table[i] = (2.0f - count) * copy[i] + (count - 1.0f) * table[i];
            }
        }
    }

    normaliseTo (table, length, e0);
}

//==============================================================================
void NoteVoice::computePitch (int start, int end, const float* vibrato, float modWheel) noexcept
{
    pitchRamp.render (pitchEnvBuffer, start, end);
    vibratoFade.render (vibratoFadeBuffer, start, end);

    const float* ramp = pitchEnvBuffer.getChannel (0);
    const float* fade = vibratoFadeBuffer.getChannel (0);
    float* pitch = pitchBuffer.getChannel (0);

    const float glide = glideTime > 0.00001f ? (float) (1.0 - std::exp (-5.0 / (sampleRate * glideTime))) : 1.0f;
    const float wheelBend = pitchWheelRange * pitchWheel;
    const bool pressureVibrato = aftertouchToVibrato > 0.0f;

    if (! pressureVibrato)
        smoothedPressure = pressure;

    for (int i = start; i < end; ++i)
    {
        glidedNote += (targetNote - glidedNote) * glide;
        smoothedBend += (bendTarget - smoothedBend) * expressionCoefficient;
        const float base = glidedNote + tuning + fineTuning + wheelBend + smoothedBend + ramp[i] * pitchEnvDepth;
        float value = base;

        if (vibrato != nullptr)
        {
            float depth;

            if (pressureVibrato)
            {
                smoothedPressure += (pressure - smoothedPressure) * expressionCoefficient;
                depth = std::min (smoothedPressure * aftertouchToVibrato + modWheel, 1.0f) * modWheelVibratoDepth;
            }
            else
            {
                depth = modWheel * modWheelVibratoDepth;
            }

            value += (fade[i] * vibratoDepth + depth) * vibrato[i];
        }
        else if (pressureVibrato)
        {
            smoothedPressure += (pressure - smoothedPressure) * expressionCoefficient;
        }

        pitch[i] = value;
    }

    lastPitch = pitch[end - 1];
}

void NoteVoice::renderOscillator (int start, int end, const CarrierSource& carrier) noexcept
{
    float* left = oscLeft.data();
    float* right = oscRight.data();
    std::fill (left + start, left + end, 0.0f);
    std::fill (right + start, right + end, 0.0f);

    if (tableEmpty[0] && tableEmpty[1])
        return;

    const int n = carrier.getUnisonCount();
    const float* pitch = pitchBuffer.getChannel (0);
    const float* previous = tables[(size_t) (currentTable ^ 1)].data();
    const float* current = tables[(size_t) currentTable].data();
    const int previousLength = tableLength[(size_t) (currentTable ^ 1)];
    const int currentLength = tableLength[(size_t) currentTable];
    const float clockStep = carrier.getClockStep();
    const auto inverseRate = (float) (1.0 / sampleRate);
    float clock = carrier.getClock();

    const float* detune[CarrierSource::maxUnison];
    const float* leftGain[CarrierSource::maxUnison];
    const float* rightGain[CarrierSource::maxUnison];

    for (int j = 0; j < n; ++j)
    {
        detune[j] = carrier.getUnisonDetune (j);
        leftGain[j] = carrier.getUnisonLeftGain (j);
        rightGain[j] = carrier.getUnisonRightGain (j);
    }

    for (int i = start; i < end; ++i)
    {
        const auto increment = (float) noteToHz (pitch[i]) * inverseRate;
        const float mix = std::min (1.0f, clock);
        float sumLeft = 0.0f, sumRight = 0.0f;

        for (int j = 0; j < n; ++j)
        {
            float phase = phases[(size_t) j] + increment * detune[j][i];

            // Wrap fully: one subtraction is not enough once the increment reaches a cycle.
            if (phase >= 1.0f)
                phase -= std::floor (phase);
            if (! (phase >= 0.0f && phase < 1.0f))
                phase = 0.0f;

            phases[(size_t) j] = phase;

            const float a = readTable (previous, previousLength - 1, (float) previousLength * phase);
            const float b = readTable (current, currentLength - 1, (float) currentLength * phase);
            const float x = a * (1.0f - mix) + b * mix;

            sumLeft += leftGain[j][i] * x;
            sumRight += rightGain[j][i] * x;
        }

        left[i] = sumLeft;
        right[i] = sumRight;
        clock += clockStep;
    }
}

void NoteVoice::render (int start, int end, const CarrierSource& carrier, float* mixLeft, float* mixRight,
                        const float* vibrato, float modWheel) noexcept
{
    start = std::max (start, 0);
    end = std::min (end, blockSize);

    if (! sounding || end <= start || pitchBuffer.getChannel (0) == nullptr)
        return;

    computePitch (start, end, vibrato, modWheel);
    renderOscillator (start, end, carrier);

    ampEnvelope.sustainTarget = aftertouchToSustain * pressure;
    ampEnvelope.render (ampBuffer, start, end);
    const float* envelope = ampBuffer.getChannel (0);

    if (fading)
    {
        for (int i = start; i < end; ++i)
        {
            fadeGain = fadeGain - fadeStep;
            // Snap the rounding left after 1 / step subtractions.
            fadeGain = fadeGain > 0.001f * fadeStep ? fadeGain : 0.0f;
            const float gain = fadeGain * envelope[i];
            mixLeft[i] += gain * oscLeft[(size_t) i];
            mixRight[i] += gain * oscRight[(size_t) i];
        }

        if (fadeGain <= 0.0f)
            reset();

        return;
    }

    for (int i = start; i < end; ++i)
    {
        mixLeft[i] += envelope[i] * oscLeft[(size_t) i];
        mixRight[i] += envelope[i] * oscRight[(size_t) i];
    }

    const int state = ampEnvelope.state;
    const bool released = state == AmpEnvelope::stateRelease || state == AmpEnvelope::stateReleaseDuringDecay;

    if (state == AmpEnvelope::stateOff)
    {
        sounding = false;
    }
    else if (released && ampEnvelope.level < releaseFloor)
    {
        // A multiplied-down release takes minutes to reach exactly 0; -100 dB is silence.
        ampEnvelope.reset();
        sounding = false;
    }
}

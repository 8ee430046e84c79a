/*
 * Runs each channel through a bank of five parallel band-pass formants whose frequencies,
 * bandwidths and levels are blended between neighbouring rows of three tables. process cuts a span
 * into parts of at most blockSize samples. For each part, processPart renders the LFO and the fade
 * and takes one target formant set from the LFO's last value, the fade and the smoothed morph and
 * shift. It then ramps every coefficient and the wet and dry gains linearly from the previous set
 * to that target across the part. prepare must run before process. reset and prepare both mark the
 * coefficients invalid, so the next part starts on its target instead of gliding from stale
 * values.
 */
#include "VowelFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
// The three tables below are indexed [vowel row][formant]; a position blends one row with the
// next, and row 4 wraps to row 0.
constexpr int rows = VowelFilter::numVowels, cols = VowelFilter::numFormants;

constexpr float formantHz[rows][cols] = {
    { 325, 700, 2530, 3500, 4500 }, { 500, 800, 2830, 3500, 4950 }, { 700, 1220, 2600, 3500, 4950 },
    { 530, 1850, 2500, 3600, 4950 }, { 270, 2300, 3000, 3500, 4500 },
};

// Levels in dB relative to the first formant, which is 0 in every row; the blend is taken in dB,
// so -12 dB becomes a factor of about 0.25.
constexpr float formantDb[rows][cols] = {
    { 0, -12, -30, -38, -45 }, { 0, -9, -25, -32, -40 }, { 0, -8, -15, -20, -30 },
    { 0, -8, -14, -20, -30 },  { 0, -12, -15, -20, -30 },
};

// Divided into the centre frequency to give q, before sharpness: row 0's first formant gets 325 /
// 50 = 6.5.
constexpr float bandwidthHz[rows][cols] = {
    { 50, 60, 170, 180, 200 }, { 60, 70, 110, 135, 175 }, { 130, 70, 160, 180, 200 },
    { 60, 90, 130, 180, 200 }, { 60, 90, 120, 180, 200 },
};

// Frequencies and bandwidths blend on a log scale; their logarithms are taken once.
struct LogTables
{
    LogTables()
    {
        for (int v = 0; v < rows; ++v)
            for (int k = 0; k < cols; ++k)
            {
                frequency[v][k] = std::log (formantHz[v][k]);
                bandwidth[v][k] = std::log (bandwidthHz[v][k]);
            }
    }

    float frequency[rows][cols], bandwidth[rows][cols];
};

// A namespace-scope constant, so its constructor fills the log tables once, before any filter
// runs.
const LogTables logTables;

inline float lerp (float t, float a, float b) noexcept { return a + (b - a) * t; }
inline float unit (float value) noexcept { return std::clamp (value, 0.0f, 1.0f); }
// The wet gain is 0 at mix 0, about 1.57 at mix 0.5 and 2 at mix 1.
inline float wetFor (float mix) noexcept { return 2.0f * std::pow (unit (mix), 0.35f); }
// The dry gain is 1 at mix 0, about 0.31 at mix 0.5 and 0 at mix 1.
inline float dryFor (float mix) noexcept { return std::pow (1.0f - unit (mix), 1.68f); }
} // namespace

void VowelFilter::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (newBlockSize, 1);

    // The LFO runs bipolar at full depth; lfoDepth and the fade scale its value later, in
    // processPart.
    lfo.prepare (sampleRate, blockSize);
    lfo.depth = 1.0f;
    lfo.unipolar = false;

    // Sized for blockSize, which process never lets a part exceed.
    fadeBuffer.allocate (sampleRate, blockSize);
    fade.endValue = 1.0f;
    fade.amount = 0.0f;
    fade.holdTime = fade.glideTime = lfoTime * 0.5f;
    fade.prepare (sampleRate);

    // The smoothed values start on their targets, so the first part after prepare does not glide.
    morphSmoothed = morph;
    shiftSmoothed = shift;
    mixSmoothed = mix;
    wetGain = wetFor (mix);
    dryGain = dryFor (mix);
    clearState();
    coefficientsValid = false;
}

void VowelFilter::reset() noexcept
{
    clearState();
    coefficientsValid = false;
}

void VowelFilter::clearState() noexcept
{
    for (auto& channel : state)
        for (auto& registers : channel)
            registers[0] = registers[1] = 0.0f;
}

void VowelFilter::restartFade() noexcept
{
    fade.start (1.0f, 0.0f);
}

void VowelFilter::setMorph (float value) noexcept     { morph = unit (value); }
void VowelFilter::setSharpness (float value) noexcept { sharpness = unit (value); }
void VowelFilter::setMix (float value) noexcept       { mix = unit (value); }
void VowelFilter::setLfoDepth (float value) noexcept  { lfoDepth = unit (value); }

void VowelFilter::setLfoTime (float seconds) noexcept
{
    // Keeps the fade's hold and glide at half the LFO time each, as prepare sets them.
    lfoTime = seconds;
    fade.holdTime = fade.glideTime = seconds * 0.5f;
    fade.updateCoefficient();
}

VowelFilter::FormantSet VowelFilter::updateFormants (float position, float shiftSemitones) const noexcept
{
    // A NaN or infinity would make the floor and the int cast below meaningless.
    if (! std::isfinite (position))
        position = 0.0f;

    // Just below a whole number, position - floor (position) rounds to exactly 1 in float:
    // the vowel row is held at 4, and blends fully into row 0, where the morph continues.
    const auto wrapped = position - std::floor (position);
    // position 1.3 wraps to 0.3, which scales to 1.5: row 1, next row 2, t = 0.5. position -0.1
    // wraps to 0.9, which scales to 4.5: row 4, next row 0, t = 0.5.
    const auto v = std::clamp ((int) std::floor (wrapped * rows), 0, rows - 1);
    const auto next = (v + 1) % rows;
    const auto t = wrapped * rows - (float) v;

    // Twelve semitones double every formant. sharp runs from 0.5 at sharpness 0, through 1 at 0.5,
    // to 2 at 1, and multiplies q.
    const auto ratio = std::exp2 (shiftSemitones / 12.0f);
    const auto sharp = std::exp2 ((sharpness - 0.5f) * 2.0f);
    const auto sr = (float) sampleRate;

    FormantSet set;

    for (int k = 0; k < cols; ++k)
    {
        // Blending logarithms interpolates geometrically: 325 Hz and 500 Hz at t = 0.5 give about
        // 403 Hz.
        const auto frequency = std::exp (lerp (t, logTables.frequency[v][k], logTables.frequency[next][k]));
        const auto bandwidth = std::exp (lerp (t, logTables.bandwidth[v][k], logTables.bandwidth[next][k]));
        const auto levelDb = lerp (t, formantDb[v][k], formantDb[next][k]);

        // Held between 40 Hz and 0.45 of the sample rate, which keeps the tan argument below pi /
        // 2.
        const auto f = std::min (std::max (frequency * ratio, 40.0f), 0.45f * sr);
        const auto g = std::tan (float (M_PI) * f / sr);
        const auto q = std::clamp (f / bandwidth * sharp, 0.5f, 60.0f);
        const auto r = 1.0f / q;

        // a1 to a3 are the trapezoidal state-variable filter's coefficients for g and damping r.
        // Its band-pass output peaks at q, so the factor r in the weight brings each formant's
        // peak to its blended level.
        auto& formant = set.formants[k];
        formant.a1 = 1.0f / ((g + r) * g + 1.0f);
        formant.a2 = formant.a1 * g;
        formant.a3 = formant.a2 * g;
        // Alternate signs keep neighbouring band-passes from cancelling between formants.
        formant.weight = (k % 2 == 0 ? 1.0f : -1.0f) * std::pow (10.0f, levelDb / 20.0f) * r;
        formant.frequency = f;
        formant.q = q;
    }

    return set;
}

void VowelFilter::process (float* left, float* right, int start, int end, double bpm, double ppqPosition,
                           bool transportRunning) noexcept
{
    // With a blockSize of 0 or less, partStart would never advance.
    if (end <= start || blockSize <= 0)
        return;

    // The fallback tempo only moves ppqPosition. ppqPosition is taken as the position of sample 0,
    // so at 120 bpm and 48 kHz a part starting at sample 512 is about 0.0213 beats later.
    const auto tempo = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
    const auto beatsPerSample = tempo / (60.0 * sampleRate);

    // Each part renders the LFO and fade from the start of their buffers, with the host
    // position moved to the part's first sample.
    for (int partStart = start; partStart < end; partStart += blockSize)
        processPart (left + partStart, right + partStart, std::min (blockSize, end - partStart), bpm,
                     ppqPosition + partStart * beatsPerSample, transportRunning);
}

void VowelFilter::processPart (float* left, float* right, int n, double bpm, double ppqPosition,
                               bool transportRunning) noexcept
{
    fade.setTempo (bpm);

    lfo.render (0, n, bpm, ppqPosition, transportRunning);
    // The target is taken at the part's last sample, which is where the ramp lands.
    const auto m = lfo.getValues()[n - 1];

    fade.render (fadeBuffer, 0, n);
    const auto f = fade.value;

    // Each part halves the distance to the target, so a morph jump from 0 to 1 reads 0.5, 0.75,
    // 0.875 over three parts; the rate follows the part length, not time.
    morphSmoothed += (morph - morphSmoothed) * 0.5f;
    shiftSmoothed += (shift - shiftSmoothed) * 0.5f;

    const auto target = updateFormants (m * lfoDepth * f + morphSmoothed, shiftSmoothed);

    // On the first part after prepare or reset, the ramp starts from the target itself, and the
    // mix snaps instead of gliding.
    if (! coefficientsValid)
    {
        previous = target;
        mixSmoothed = mix;
        wetGain = wetFor (mix);
        dryGain = dryFor (mix);
        coefficientsValid = true;
    }

    mixSmoothed += (mix - mixSmoothed) * 0.5f;
    const auto newWet = wetFor (mixSmoothed);
    const auto newDry = dryFor (mixSmoothed);

    // Per-sample steps of every coefficient and gain from the previous set to the new one.
    Formant from[cols], step[cols];
    // n is at least 1, because process passes only non-empty parts.
    const auto invN = 1.0f / (float) n;

    for (int k = 0; k < cols; ++k)
    {
        from[k] = previous.formants[k];
        step[k].a1 = (target.formants[k].a1 - from[k].a1) * invN;
        step[k].a2 = (target.formants[k].a2 - from[k].a2) * invN;
        step[k].a3 = (target.formants[k].a3 - from[k].a3) * invN;
        step[k].weight = (target.formants[k].weight - from[k].weight) * invN;
    }

    const auto wetStep = (newWet - wetGain) * invN;
    const auto dryStep = (newDry - dryGain) * invN;
    float* channels[2] = { left, right };

    for (int i = 0; i < n; ++i)
    {
        // The last sample lands exactly on the new values.
        const auto last = i == n - 1;
        // Sample i takes i + 1 steps, so the first sample has already moved off the previous set,
        // which the last sample of the previous part held.
        const auto steps = (float) (i + 1);
        Formant c[cols];

        for (int k = 0; k < cols; ++k)
        {
            c[k].a1 = last ? target.formants[k].a1 : from[k].a1 + steps * step[k].a1;
            c[k].a2 = last ? target.formants[k].a2 : from[k].a2 + steps * step[k].a2;
            c[k].a3 = last ? target.formants[k].a3 : from[k].a3 + steps * step[k].a3;
            c[k].weight = last ? target.formants[k].weight : from[k].weight + steps * step[k].weight;
        }

        const auto wet = last ? newWet : wetGain + steps * wetStep;
        const auto dry = last ? newDry : dryGain + steps * dryStep;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The same input feeds all five formants, because the bank is parallel and not in
            // series.
            const auto x = channels[ch][i];
            auto sum = 0.0f;

            for (int k = 0; k < cols; ++k)
            {
                auto& s = state[ch][k];
                // s[0] and s[1] are the two integrator states; each is updated as twice the new
                // output minus its old value.
                const auto d = x - s[1];
                const auto bp = c[k].a1 * s[0] + c[k].a2 * d;
                const auto lp = s[1] + c[k].a2 * s[0] + c[k].a3 * d;
                s[0] = 2.0f * bp - s[0];
                s[1] = 2.0f * lp - s[1];
                sum += c[k].weight * bp;
            }

            // The weighted band-pass sum is the wet signal; the unfiltered input is the dry
            // signal.
            channels[ch][i] = sum * wet + x * dry;
        }
    }

    // The next part's ramp starts exactly where this one ended.
    previous = target;
    wetGain = newWet;
    dryGain = newDry;

    // A non-finite input would otherwise hold the registers at NaN for good.
    auto total = 0.0f;

    // Any NaN or infinity in a register makes the sum non-finite, so a single check covers every
    // register.
    for (auto& channel : state)
        for (auto& registers : channel)
            total += registers[0] + registers[1];

    // Only the registers are cleared; the coefficients stay valid, and this part's output has
    // already been written.
    if (! std::isfinite (total))
        clearState();
}

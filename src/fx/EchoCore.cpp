/*
 * Runs a stereo echo on two power-of-two delay lines whose write position steps backwards, so the
 * entry written n samples ago sits n places after it. Setters clamp their values and skip
 * non-finite ones, so they may run before prepare. prepare then sizes the lines, sets the
 * smoothing rates and designs the filters from the stored corner frequencies. Each sample, process
 * glides the delay times, reads the lines with linear interpolation, filters and ducks what it
 * reads, and writes the saturated feedback back.
 */
#include "EchoCore.h"

#include "SampleGuard.h"
#include "engine/DspMath.h"
#include "engine/StaticDspTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// 1/√2 gives the maximally flat (Butterworth) response for both feedback filters.
constexpr float filterQ = 0.707f;
constexpr float twoPi = 6.28318530717958647f;

// The newest entry lies one sample behind the write position: a shorter delay (a free time
// of 0 is in range) would read the oldest entry of the line instead.
constexpr float shortestDelaySamples = 1.0f;
} // namespace

EchoCore::EchoCore()
{
    // Also recomputes decayTime to match this feedback.
    setFeedback (0.3f);
    setSyncChoice (0, 5);
    setSyncChoice (1, 5);
    // Targets start at 120 bpm and the smoothed times start equal to them, so the first block has
    // no glide.
    targetLeft = (float) syncedSeconds (syncLeft, 120.0);
    targetRight = (float) syncedSeconds (syncRight, 120.0);
    delayLeft = targetLeft;
    delayRight = targetRight;
}

double EchoCore::usableTempo (double bpm) noexcept
{
    // NaN fails bpm > 0, and a positive tempo so small that 60 / bpm overflows fails the isfinite
    // test; both fall back to 120.
    return bpm > 0.0 && std::isfinite (60.0 / bpm) ? bpm : 120.0;
}

double EchoCore::syncedSeconds (float quarterNotes, double bpm) noexcept
{
    double t = 60.0 / usableTempo (bpm) * (double) quarterNotes;

    // Halves by a whole power of two, exactly through ldexp: 12 s gives t / 5 = 2.4 and ceil (log2
    // 2.4) = 2, so 3 s.
    if (t > maximumDelaySeconds)
        t = std::ldexp (t, -(int) std::ceil (std::log2 (t / maximumDelaySeconds)));

    return t;
}

float EchoCore::decayTimeFor (float x) noexcept
{
    // Capped below 1 so 1 / (1 - f) stays finite; at the cap the time is about 5e15 s.
    const double f = std::min ((double) x, 0.999999);
    // Each doubling of 1 / (1 - f) multiplies the time by √40: f = 0.5 gives 0.5 · 6.32 = 3.16 s.
    return (float) (0.5 * std::pow (40.0, 0.5 * std::log2 (1.0 / (1.0 - f))));
}

float EchoCore::wetGainFor (float wetAmount, float passGain) noexcept
{
    // Up to half wet the echo rises linearly to passGain, then blends on to 1 at full wet: with
    // passGain 0.6, wet 0.25 gives 0.3 and wet 0.75 gives 0.8.
    if (wetAmount <= 0.5f)
        return 2.0f * wetAmount * passGain;

    return passGain + (1.0f - passGain) * 2.0f * (wetAmount - 0.5f);
}

void EchoCore::setWet (float newWet) noexcept
{
    if (std::isfinite (newWet))
        wet = std::clamp (newWet, 0.0f, 1.0f);
}

void EchoCore::setFeedback (float newFeedback) noexcept
{
    if (! std::isfinite (newFeedback))
        return;

    feedback = std::clamp (newFeedback, 0.0f, 1.0f);
    decayTime = decayTimeFor (feedback);
}

void EchoCore::setLinked (bool on) noexcept
{
    // Only a change from off to on resets both pairs; switching on while already on keeps the side
    // set last.
    if (on && ! linked)
        freeSetLast = syncSetLast = 0;

    linked = on;
}

void EchoCore::setFreeTime (int side, float seconds) noexcept
{
    if (! std::isfinite (seconds))
        return;

    (side == 0 ? freeLeft : freeRight) = std::clamp (seconds, 0.0f, (float) maximumDelaySeconds);
    freeSetLast = side == 0 ? 0 : 1;
}

// Any int is clamped into the table's range, and the entry times 0.25 is what syncedSeconds
// multiplies by the seconds per quarter note.
void EchoCore::setSyncChoice (int side, int choice) noexcept
{
    (side == 0 ? syncLeft : syncRight) = echoSyncRatios[(size_t) std::clamp (choice, 0, (int) echoSyncRatios.size() - 1)] * 0.25f;
    syncSetLast = side == 0 ? 0 : 1;
}

void EchoCore::setLowPassHz (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    lowPassHz = hz;

    // Before prepare only the frequency is kept; designFilters applies it once the rate is known.
    if (sampleRate > 0.0)
        lowPass.designLowPass ((float) (hz / sampleRate), filterQ);
}

void EchoCore::setHighPassHz (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    highPassHz = hz;

    if (sampleRate > 0.0)
        highPass.designHighPass ((float) (hz / sampleRate), filterQ);
}

// Called only from prepare, after sampleRate is positive; resetting drops filter state from the
// previous rate.
void EchoCore::designFilters() noexcept
{
    lowPass.reset();
    highPass.reset();
    lowPass.designLowPass ((float) (lowPassHz / sampleRate), filterQ);
    highPass.designHighPass ((float) (highPassHz / sampleRate), filterQ);
}

void EchoCore::prepare (double newSampleRate)
{
    // Drops the old lines first so a new rate never reads data laid out for another.
    release();
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    delaySmoothing = smoothingCoefficient (0.2f, sampleRate);
    duckAttack = smoothingCoefficient (0.005f, sampleRate);
    duckRelease = smoothingCoefficient (0.2f, sampleRate);
    // Snaps the smoothed times to their targets, so nothing glides after a prepare.
    delayLeft = targetLeft;
    delayRight = targetRight;
    duckLevel = 0.0f;
    designFilters();

    writeIndex = 0;
    writtenSinceClear = 0;
    // Five seconds plus one sample, rounded up to a power of two so mask wraps indices: at 48 kHz,
    // 240001 becomes 262144 with mask 262143.
    const auto needed = (uint32_t) std::floor (maximumDelaySeconds * sampleRate) + 1;
    lineSize = 1;

    while (lineSize < needed)
        lineSize <<= 1;

    mask = lineSize - 1;
    lineLeft.assign (lineSize, 0.0f);
    lineRight.assign (lineSize, 0.0f);
}

void EchoCore::release()
{
    // Assigning empty vectors frees the memory; lineSize 0 makes process return at once.
    lineLeft = {};
    lineRight = {};
    lineSize = mask = writeIndex = writtenSinceClear = 0;
}

void EchoCore::clear() noexcept
{
    // The lines' contents and writeIndex stay; readLine treats every entry older than this count
    // as silence.
    writtenSinceClear = 0;
    lowPass.reset();
    highPass.reset();
}

float EchoCore::readLine (const std::vector<float>& line, double delaySeconds) const noexcept
{
    // The upper bound lineSize - 2 keeps the second tap at an age of at most mask, the oldest
    // intact entry, never the slot about to be written.
    const float delaySamples = std::clamp ((float) (sampleRate * delaySeconds), shortestDelaySamples, (float) (lineSize - 2));
    const float position = delaySamples + (float) writeIndex;
    const auto k = (uint32_t) position;
    // Example: a delay of 2.3 samples at writeIndex 10 gives k = 12 and fraction 0.3, mixing the
    // entries 2 and 3 samples old as 0.7 and 0.3.
    const float fraction = position - (float) k;

    // Entry writeIndex + n was written n samples ago.
    const uint32_t age = (k - writeIndex) & mask;
    const float a = age <= writtenSinceClear ? line[k & mask] : 0.0f;
    const float b = age + 1 <= writtenSinceClear ? line[(k + 1) & mask] : 0.0f;
    return a + (b - a) * fraction;
}

void EchoCore::process (float* left, float* right, int startSample, int endSample, double bpm) noexcept
{
    if (lineSize == 0 || endSample <= startSample)
        return;

    const double tempo = usableTempo (bpm);
    // In sync mode the decay follows the beat: 120 / tempo doubles it at 60 bpm.
    double decayScale = decayTime;

    // A side plays its partner's time only while linked and the partner was set last.
    if (tempoSync)
    {
        targetLeft = (float) syncedSeconds (linked && syncSetLast == 1 ? syncRight : syncLeft, tempo);
        targetRight = (float) syncedSeconds (linked && syncSetLast == 0 ? syncLeft : syncRight, tempo);
        decayScale *= 120.0 / tempo;
    }
    else
    {
        targetLeft = linked && freeSetLast == 1 ? freeRight : freeLeft;
        targetRight = linked && freeSetLast == 0 ? freeLeft : freeRight;
    }

    // Per-pass gains from the times at the start of the call: each pass through the line
    // loses its share of 60 dB over the decay time.
    auto passGain = [decayScale] (double seconds)
    { return (float) std::pow (0.001, std::max (seconds, 0.000001) / decayScale); };

    // Fixed for the block from the smoothed times at its start: 0.5 s against a 3.16 s decay gives
    // 0.001^0.158 ≈ 0.34.
    const float gainLeft = passGain (delayLeft);
    const float gainRight = passGain (delayRight);
    // A ping-pong echo crosses both lines before it returns, so it loses the gain of both times
    // together.
    const float gainPingPong = passGain ((double) delayLeft + delayRight);
    const float wetLeft = wetGainFor (wet, gainLeft);
    const float wetRight = wetGainFor (wet, gainRight);
    const float wetPingPong = wetGainFor (wet, gainPingPong);

    // Ducking from feedback runs from none at 0.6 to full at 0.8 (0.7 gives 0.5); above half wet
    // the sine adds ducking that peaks at wet 0.75 and falls back to 0 at 1.
    float duckAmount = std::clamp ((feedback - 0.6f) / 0.2f, 0.0f, 1.0f);

    if (wet > 0.5f)
        duckAmount = std::max (duckAmount, std::sin (twoPi * (wet - 0.5f)));

    for (int i = startSample; i < endSample; ++i)
    {
        const float inL = sanitizeSample (left[i]);
        const float inR = sanitizeSample (right[i]);

        delayLeft += (targetLeft - delayLeft) * delaySmoothing;
        delayRight += (targetRight - delayRight) * delaySmoothing;

        float rL = readLine (lineLeft, delayLeft);
        float rR = readLine (lineRight, delayRight);

        // Filtering what is read shapes both the wet output and the feedback, so each repeat is
        // filtered again.
        if (filterEnabled)
        {
            lowPass.process (rL, rR);
            highPass.process (rL, rR);
        }

        const float inputLevel = 0.5f * std::abs (inL) + 0.5f * std::abs (inR);
        // The level rises with the attack coefficient and falls with the release one; a level of
        // 0.5 at full duck amount halves the echoes.
        duckLevel += (inputLevel - duckLevel) * (duckLevel <= inputLevel ? duckAttack : duckRelease);
        const float duck = 1.0f - std::min (duckLevel, 1.0f) * duckAmount;

        if (pingPong)
        {
            // The input enters only the left line, as a mono sum. The left read passes unchanged
            // into the right line, and the right read returns to the left with the round-trip
            // gain, so repeats alternate sides.
            lineLeft[writeIndex] = (float) softSaturate ((double) rR * gainPingPong * duck + ((double) inL + inR) * 0.5);
            lineRight[writeIndex] = rL;
            left[i] = inL + rL * wetPingPong * duck;
            right[i] = inR + rR * wetPingPong * duck;
        }
        else
        {
            lineLeft[writeIndex] = (float) softSaturate ((double) rL * gainLeft * duck + inL);
            lineRight[writeIndex] = (float) softSaturate ((double) rR * gainRight * duck + inR);
            left[i] = inL + rL * wetLeft * duck;
            right[i] = inR + rR * wetRight * duck;
        }

        // Stepping backwards (0 wraps to mask) is why readLine adds the delay to writeIndex.
        writeIndex = (writeIndex - 1) & mask;

        // Capped at mask, the age of the oldest entry readLine may read.
        if (writtenSinceClear < mask)
            ++writtenSinceClear;
    }
}

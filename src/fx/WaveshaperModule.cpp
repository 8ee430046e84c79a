/*
 * Each channel runs through the shared WaveshaperCore and then a one-pole DC blocker that keeps
 * separate state per channel. prepare() derives the blocker coefficient from the sample rate and
 * clears that state. setParameter() routes this module's parameter range to the core's setters.
 */
#include "WaveshaperModule.h"

#include <algorithm>
#include <cmath>

void WaveshaperModule::prepare (double sampleRate, int)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // The coefficient is 1 - 2π·8/rate; at 48000 Hz it is about 0.99895.
    blockerCoefficient = (float) (1.0 - 50.265482456 / rate);
    release();
}

void WaveshaperModule::release()
{
    blockers[0] = {};
    blockers[1] = {};
}

void WaveshaperModule::processChannel (float* samples, int startSample, int endSample, Blocker& blocker) noexcept
{
    const float dryGain = 1.0f - core.getMix();

    for (int i = startSample; i < endSample; ++i)
    {
        const float x = samples[i];
        // This is the same clamp shape() applies to its dry term, so subtracting dry·dryGain
        // leaves only the wet part in shaped.
        const float dry = std::isfinite (x) ? std::clamp (x, -4.0f, 4.0f) : 0.0f;
        const float shaped = core.shape (x) - dry * dryGain;

        // Computes y[n] = x[n] - x[n-1] + R·y[n-1], so a constant offset in the wet part decays to
        // 0 at the output.
        const float out = blocker.previousOut * blockerCoefficient + (shaped - blocker.previousIn);
        blocker.previousIn = shaped;
        blocker.previousOut = out;

        samples[i] = out + dry * dryGain;
    }
}

void WaveshaperModule::process (float* left, float* right, int startSample, int endSample, double)
{
    processChannel (left, startSample, endSample, blockers[0]);
    processChannel (right, startSample, endSample, blockers[1]);
}

bool WaveshaperModule::setParameter (unsigned parameterIndex, float value)
{
    if (! ownsParameter (parameterIndex))
        return false;

    // A non-finite value is still reported as handled, but it changes nothing.
    if (! std::isfinite (value))
        return true;

    switch (parameterIndex)
    {
        case ParamIndex::waveshaperEnable: enabled = value > 0.5f; break;
        // The cast truncates: a value of 2.7 selects curve 2.
        case ParamIndex::waveshaperCurve:  core.setCurve ((int) std::clamp (value, 0.0f, (float) (WaveshaperCore::numCurves - 1))); break;
        case ParamIndex::waveshaperDrive:  core.setDrive (value); break;
        case ParamIndex::waveshaperBias:   core.setBias (value); break;
        case ParamIndex::waveshaperLevel:  core.setLevelDb (value); break;
        case ParamIndex::waveshaperMix:    core.setMix (value); break;
        default: break;
    }

    return true;
}

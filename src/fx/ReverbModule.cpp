#include "ReverbModule.h"

#include "SampleGuard.h"
#include "engine/SilentSpan.h"

#include <algorithm>

namespace
{
// How long a tail must stay below its floor before it ends: longer than the reverb's longest
// loop by far.
constexpr double quietSeconds = 0.25;
// The reverb's gain glides last 10 ms.
constexpr double glideSeconds = 0.01;
// JUCE's reverb: comb feedback 0.7 + 0.28 x room size, wet gain 3 x wet level; its residue
// measured at 48 kHz is about 3e-7 of the wet gain per unit of 1 / (1 - feedback).
constexpr float residuePerLoopGain = 3.0e-7f;
} // namespace

void ReverbModule::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    reverb.setParameters (parameters);
    parametersChanged();
    asleep = true;
    quietRun = 0;
}

void ReverbModule::parametersChanged()
{
    const float feedback = 0.7f + 0.28f * parameters.roomSize;
    const float residue = residuePerLoopGain * 3.0f * parameters.wetLevel / std::max (1.0f - feedback, 0.01f);
    tailFloor = std::clamp (2.0f * residue, 1.0e-6f, 1.0e-5f);
    sinceParameters = 0;
}

void ReverbModule::process (float* left, float* right, int startSample, int endSample, double)
{
    if (endSample <= startSample)
        return;

    const int n = endSample - startSample;
    const bool silentInput = isSilentSpan (left, startSample, endSample) && isSilentSpan (right, startSample, endSample);
    const bool glidesDone = sinceParameters >= (juce::int64) (glideSeconds * sampleRate) + 1;
    sinceParameters = std::min (sinceParameters + n, (juce::int64) 1 << 40);

    // Asleep, with its gains settled, the reverb turns silence into silence and nothing in it
    // moves.
    if (asleep && silentInput && glidesDone)
        return;

    asleep = false;

    // The reverb's comb and all-pass buffers would recirculate a NaN for good.
    for (int i = startSample; i < endSample; ++i)
    {
        left[i] = sanitizeSample (left[i]);
        right[i] = sanitizeSample (right[i]);
    }

    reverb.processStereo (left + startSample, right + startSample, n);

    // Fed silence, JUCE's reverb never falls quite to zero: once its output has stayed below
    // the tail floor for a while, the tail has ended and the reverb sleeps.
    const bool quiet = silentInput && spanPeak (left, startSample, endSample) < tailFloor
                       && spanPeak (right, startSample, endSample) < tailFloor;
    quietRun = quiet ? quietRun + n : 0;

    if (quietRun >= (juce::int64) (quietSeconds * sampleRate))
    {
        reverb.reset();
        asleep = true;
        quietRun = 0;
    }
}

bool ReverbModule::setParameter (unsigned parameterIndex, float value)
{
    if (! ownsParameter (parameterIndex))
        return false;

    // A non-finite value (a host's NaN) leaves every setting, the switch included, as it was.
    if (! std::isfinite (value))
        return true;

    if (parameterIndex == ParamIndex::reverbEnable)
    {
        // Every set clears the tail, on or off: a full parameter push (preset, state, new
        // module) starts the reverb from silence.
        enabled = value > 0.5f;
        reverb.reset();
        asleep = true;
        quietRun = 0;
        return true;
    }

    switch (parameterIndex)
    {
        case ParamIndex::reverbWetDry:
            parameters.wetLevel = juce::jlimit (0.0f, 1.0f, value);
            parameters.dryLevel = 1.0f - parameters.wetLevel;
            break;
        case ParamIndex::reverbRoomSize: parameters.roomSize = juce::jlimit (0.0f, 1.0f, value); break;
        case ParamIndex::reverbDamping:  parameters.damping = juce::jlimit (0.0f, 1.0f, value); break;
        case ParamIndex::reverbWidth:    parameters.width = juce::jlimit (0.0f, 1.0f, value); break;
        default: break;
    }

    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
    parametersChanged();
    return true;
}

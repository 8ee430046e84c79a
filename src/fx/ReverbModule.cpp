#include "ReverbModule.h"

#include "SampleGuard.h"

void ReverbModule::prepare (double sampleRate, int)
{
    reverb.setSampleRate (sampleRate > 0.0 ? sampleRate : 44100.0);
    reverb.reset();
    reverb.setParameters (parameters);
}

void ReverbModule::process (float* left, float* right, int startSample, int endSample, double)
{
    if (endSample <= startSample)
        return;

    // The reverb's comb and all-pass buffers would recirculate a NaN for good.
    for (int i = startSample; i < endSample; ++i)
    {
        left[i] = sanitizeSample (left[i]);
        right[i] = sanitizeSample (right[i]);
    }

    reverb.processStereo (left + startSample, right + startSample, endSample - startSample);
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
    return true;
}

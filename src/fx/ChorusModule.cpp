#include "ChorusModule.h"

void ChorusModule::prepare (double sampleRate, int)
{
    core.prepare (sampleRate);
}

void ChorusModule::release()
{
    core.release();
}

void ChorusModule::process (float* left, float* right, int startSample, int endSample, double)
{
    core.process (left, right, startSample, endSample);
}

bool ChorusModule::setParameter (unsigned parameterIndex, float value)
{
    if (! ownsParameter (parameterIndex))
        return false;

    switch (parameterIndex)
    {
        case enableIndex:    enabled = value > 0.5f; break;
        case wetDryIndex:    core.setMix (value); break;
        case intensityIndex: core.setIntensity (value); break;
        default: break;
    }

    return true;
}

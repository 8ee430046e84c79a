/*
 * Passes the rack's prepare, release and process calls straight to ChorusCore and routes the three
 * chorus parameters to the switch or the core; the block size and tempo arguments go unused.
 */
#include "ChorusModule.h"

#include <cmath>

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

    // A non-finite value (a host's NaN) leaves every setting, the switch included, as it was.
    if (! std::isfinite (value))
        return true;

    switch (parameterIndex)
    {
        // The switch is a threshold: any value above 0.5 turns it on, and 0.5 itself turns it off.
        case ParamIndex::chorusEnable:    enabled = value > 0.5f; break;
        case ParamIndex::chorusWetDry:    core.setMix (value); break;
        case ParamIndex::chorusIntensity: core.setIntensity (value); break;
        default: break;
    }

    return true;
}

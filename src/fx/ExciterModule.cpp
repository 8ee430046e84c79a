/*
 * Connects ExciterCore to the rack interface. Processing runs only while enabled, and parameters
 * owned by the module go to the core's setters.
 */
#include "ExciterModule.h"
#include "engine/ParamIndex.h"

#include <cmath>

// The block size is not needed by the core.
void ExciterModule::prepare (double sampleRate, int)
{
    core.prepare (sampleRate);
}

void ExciterModule::release()
{
    core.reset();
}

void ExciterModule::process (float* left, float* right, int start, int end, double)
{
    if (enabled)
        core.process (left, right, start, end);
}

bool ExciterModule::ownsParameter (unsigned index) const
{
    // The module owns the contiguous index range from exciterEnable to exciterAmount.
    return index >= ParamIndex::exciterEnable && index <= ParamIndex::exciterAmount;
}

bool ExciterModule::setParameter (unsigned index, float value)
{
    if (! ownsParameter (index))
        return false;

    // A host may send NaN or infinity; kept, it would poison the smoothed settings for good.
    if (! std::isfinite (value))
        return true;

    switch (index)
    {
        case ParamIndex::exciterEnable:
        {
            const auto on = value > 0.5f;

            // Stale histories from before it was switched off would click.
            if (on && ! enabled)
                core.reset();

            enabled = on;
            return true;
        }
        case ParamIndex::exciterTune:    core.setTune (value); return true;
        case ParamIndex::exciterDrive:   core.setDrive (value); return true;
        case ParamIndex::exciterTimbre:  core.setTimbre (value); return true;
        case ParamIndex::exciterDensity: core.setDensity (value); return true;
        case ParamIndex::exciterAmount:  core.setAmount (value); return true;
        // An owned index with no case here reports false.
        default: return false;
    }
}

/*
 * Wraps BassCore as a rack module: prepare and release pass to the core, process runs the core
 * only while enabled, and setParameter routes each owned index to one core setter.
 */
#include "BassModule.h"
#include "engine/ParamIndex.h"

#include <cmath>

void BassModule::prepare (double sampleRate, int)
{
    core.prepare (sampleRate);
}

void BassModule::release()
{
    core.reset();
}

void BassModule::process (float* left, float* right, int start, int end, double)
{
    if (enabled)
        core.process (left, right, start, end);
}

bool BassModule::ownsParameter (unsigned index) const
{
    // Treats every index from bassEnable through bassAmount as this module's.
    return index >= ParamIndex::bassEnable && index <= ParamIndex::bassAmount;
}

bool BassModule::setParameter (unsigned index, float value)
{
    if (! ownsParameter (index))
        return false;

    // A host may send NaN or infinity; kept, it would poison the smoothed settings for good.
    if (! std::isfinite (value))
        return true;

    switch (index)
    {
        case ParamIndex::bassEnable:
        {
            // Above 0.5 is on.
            const auto on = value > 0.5f;

            // Stale histories from before it was switched off would click.
            if (on && ! enabled)
                core.reset();

            enabled = on;
            return true;
        }
        case ParamIndex::bassFreq:   core.setFrequency (value); return true;
        case ParamIndex::bassSub:    core.setSub (value); return true;
        case ParamIndex::bassDrive:  core.setDrive (value); return true;
        case ParamIndex::bassPunch:  core.setPunch (value); return true;
        case ParamIndex::bassAmount: core.setAmount (value); return true;
        default: return false;
    }
}

/*
 * Forwards the rack's calls to DjFilterCore: prepare and release map to the core's prepare and
 * reset, process runs the core only while the switch is on, and setParameter writes the module's
 * three parameters.
 */
#include "DjFilterModule.h"
#include "engine/ParamIndex.h"

#include <cmath>

void DjFilterModule::prepare (double sampleRate, int maxBlockSize)
{
    core.prepare (sampleRate, maxBlockSize);
}

void DjFilterModule::release()
{
    core.reset();
}

void DjFilterModule::process (float* left, float* right, int start, int end, double)
{
    // While the module is off, the span passes through unchanged and the core's glides and fade do
    // not advance.
    if (enabled)
        core.process (left, right, start, end);
}

bool DjFilterModule::ownsParameter (unsigned index) const
{
    return index >= ParamIndex::djFilterEnable && index <= ParamIndex::djFilterResonance;
}

bool DjFilterModule::setParameter (unsigned index, float value)
{
    if (! ownsParameter (index))
        return false;

    // A host may send NaN or infinity; kept, it would poison the smoothed settings for good.
    if (! std::isfinite (value))
        return true;

    switch (index)
    {
        case ParamIndex::djFilterEnable:    enabled = value > 0.5f; return true;
        case ParamIndex::djFilterFrequency: core.setPosition (value); return true;
        case ParamIndex::djFilterResonance: core.setResonance (value); return true;
        default: return false;
    }
}

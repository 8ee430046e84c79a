#include "DjFilterModule.h"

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
    if (enabled)
        core.process (left, right, start, end);
}

bool DjFilterModule::ownsParameter (unsigned index) const
{
    return index >= 95 && index <= 97;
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
        case 95: enabled = value > 0.5f; return true;
        case 96: core.setPosition (value); return true;
        case 97: core.setResonance (value); return true;
        default: return false;
    }
}

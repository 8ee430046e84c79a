#include "ExciterModule.h"

#include <cmath>

namespace
{
constexpr unsigned enableIndex = 124;
constexpr unsigned lastIndex = 129;
} // namespace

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
    return index >= enableIndex && index <= lastIndex;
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
        case 124:
        {
            const auto on = value > 0.5f;

            // Stale histories from before it was switched off would click.
            if (on && ! enabled)
                core.reset();

            enabled = on;
            return true;
        }
        case 125: core.setTune (value); return true;
        case 126: core.setDrive (value); return true;
        case 127: core.setTimbre (value); return true;
        case 128: core.setDensity (value); return true;
        case 129: core.setAmount (value); return true;
        default: return false;
    }
}

#include "BassModule.h"

#include <cmath>

namespace
{
constexpr unsigned enableIndex = 130;
constexpr unsigned lastIndex = 135;
} // namespace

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
    return index >= enableIndex && index <= lastIndex;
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
        case 130:
        {
            const auto on = value > 0.5f;

            // Stale histories from before it was switched off would click.
            if (on && ! enabled)
                core.reset();

            enabled = on;
            return true;
        }
        case 131: core.setFrequency (value); return true;
        case 132: core.setSub (value); return true;
        case 133: core.setDrive (value); return true;
        case 134: core.setPunch (value); return true;
        case 135: core.setAmount (value); return true;
        default: return false;
    }
}

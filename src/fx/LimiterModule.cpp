#include "LimiterModule.h"

#include <cmath>

void LimiterModule::prepare (double sampleRate, int)
{
    core.prepare (sampleRate);
}

void LimiterModule::release()
{
    core.resetGain();
}

void LimiterModule::process (float* left, float* right, int startSample, int endSample, double)
{
    core.process (left, right, startSample, endSample);

    float peakLeft, peakRight, overshoot;
    core.takeSpanMaxima (peakLeft, peakRight, overshoot);
    meter.publish (peakLeft, peakRight, overshoot, core.getReductionDb());
}

bool LimiterModule::setParameter (unsigned parameterIndex, float value)
{
    if (! ownsParameter (parameterIndex))
        return false;

    // A non-finite value (a host's NaN) leaves every setting, the switch included, as it was.
    if (! std::isfinite (value))
        return true;

    switch (parameterIndex)
    {
        case ParamIndex::limiterEnable:
        {
            const bool on = value > 0.5f;

            // Switched off, it forgets its gain: switched on again it starts from unity.
            if (! on)
                core.resetGain();

            enabled = on;
            break;
        }
        case ParamIndex::limiterDrive:   core.setDriveDb (value); break;
        case ParamIndex::limiterRelease: core.setRelease (value); break;
        default: break;
    }

    return true;
}

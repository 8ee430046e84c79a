#include "EchoModule.h"

#include <cmath>

void EchoModule::prepare (double sampleRate, int)
{
    core.prepare (sampleRate);
}

void EchoModule::release()
{
    core.release();
}

void EchoModule::process (float* left, float* right, int startSample, int endSample, double bpm)
{
    core.process (left, right, startSample, endSample, bpm);
}

bool EchoModule::setParameter (unsigned parameterIndex, float value)
{
    if (! ownsParameter (parameterIndex))
        return false;

    if (! std::isfinite (value))
        return true;

    const bool on = value > 0.5f;

    switch (parameterIndex)
    {
        case enableIndex:
            // Switched on again it starts from silence; switched off the lines keep their past.
            if (on && ! enabled)
                core.clear();

            enabled = on;
            break;
        case wetDryIndex:       core.setWet (value); break;
        case linkedIndex:       core.setLinked (on); break;
        case pingPongIndex:     core.setPingPong (on); break;
        case tempoSyncIndex:    core.setTempoSync (on); break;
        case feedbackIndex:     core.setFeedback (value); break;
        case freeLeftIndex:     core.setFreeTime (0, value); break;
        case freeRightIndex:    core.setFreeTime (1, value); break;
        case syncLeftIndex:     core.setSyncChoice (0, (int) std::fmin (std::fmax (value, 0.0f), 9.0f)); break;
        case syncRightIndex:    core.setSyncChoice (1, (int) std::fmin (std::fmax (value, 0.0f), 9.0f)); break;
        case lowPassIndex:      core.setLowPassHz (value); break;
        case highPassIndex:     core.setHighPassHz (value); break;
        case filterEnableIndex: core.setFilterEnabled (value >= 0.5f); break;
        default: break;
    }

    return true;
}

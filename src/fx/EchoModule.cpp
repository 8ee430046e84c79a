/*
 * Hands prepare, release and process straight to its one EchoCore and turns each echo parameter
 * index into the matching core setter.
 */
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

// Returns false only for indices outside the echo's range; an index inside it returns true even
// when its non-finite value is ignored.
bool EchoModule::setParameter (unsigned parameterIndex, float value)
{
    if (! ownsParameter (parameterIndex))
        return false;

    if (! std::isfinite (value))
        return true;

    // Switch parameters count as on above 0.5; the filter switch alone also takes 0.5 itself as
    // on.
    const bool on = value > 0.5f;

    switch (parameterIndex)
    {
        case ParamIndex::echoEnable:
            // Switched on again it starts from silence; switched off the lines keep their past.
            if (on && ! enabled)
                core.clear();

            enabled = on;
            break;
        case ParamIndex::echoWetDry:       core.setWet (value); break;
        case ParamIndex::echoLinked:       core.setLinked (on); break;
        case ParamIndex::echoPingPong:     core.setPingPong (on); break;
        case ParamIndex::echoTempoSync:    core.setTempoSync (on); break;
        case ParamIndex::echoFeedback:     core.setFeedback (value); break;
        case ParamIndex::echoFreeL:        core.setFreeTime (0, value); break;
        case ParamIndex::echoFreeR:        core.setFreeTime (1, value); break;
        // Clamped to 0 … 9 and truncated, so 3.7 selects choice 3; setSyncChoice then clamps again
        // to its table.
        case ParamIndex::echoSyncL:        core.setSyncChoice (0, (int) std::fmin (std::fmax (value, 0.0f), 9.0f)); break;
        case ParamIndex::echoSyncR:        core.setSyncChoice (1, (int) std::fmin (std::fmax (value, 0.0f), 9.0f)); break;
        case ParamIndex::echoFeedbackLP:   core.setLowPassHz (value); break;
        case ParamIndex::echoFeedbackHP:   core.setHighPassHz (value); break;
        case ParamIndex::echoFilterEnable: core.setFilterEnabled (value >= 0.5f); break;
        default: break;
    }

    return true;
}

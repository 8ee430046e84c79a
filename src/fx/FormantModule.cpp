/*
 * Links the rack interface to a VowelFilter. setPlayState() tracks the voice count so the filter's
 * LFO fade restarts on new notes. setParameter() routes each owned index to the filter or its LFO.
 */
#include "FormantModule.h"
#include "engine/ParamIndex.h"

#include <cmath>

void FormantModule::prepare (double sampleRate, int maxBlockSize)
{
    filter.prepare (sampleRate, maxBlockSize);
    // Resetting the count makes the first note after prepare count as a note after silence.
    lastVoiceCount = 0;
}

void FormantModule::release()
{
    filter.reset();
    lastVoiceCount = 0;
}

void FormantModule::setPlayState (double position, int activeVoices, bool monoRetrigger, bool running)
{
    ppqPosition = position;
    transportRunning = running;

    // A new note after silence, or an added note with MonoRetrigger, fades the LFO in again.
    if ((activeVoices > 0 && lastVoiceCount == 0) || (monoRetrigger && lastVoiceCount < activeVoices))
        filter.restartFade();

    lastVoiceCount = activeVoices;
}

void FormantModule::process (float* left, float* right, int start, int end, double bpm)
{
    // The position and transport state come from the last setPlayState() call.
    if (enabled)
        filter.process (left, right, start, end, bpm, ppqPosition, transportRunning);
}

bool FormantModule::ownsParameter (unsigned index) const
{
    return index >= ParamIndex::vowelEnable && index <= ParamIndex::vowelLfoPW;
}

bool FormantModule::setParameter (unsigned index, float value)
{
    if (! ownsParameter (index))
        return false;

    // A host may send NaN or infinity; kept, it would poison the smoothed settings for good.
    if (! std::isfinite (value))
        return true;

    // Several cases below write straight into the LFO through this reference.
    auto& lfo = filter.getLfo();

    switch (index)
    {
        case ParamIndex::vowelEnable:    enabled = value > 0.5f; return true;
        case ParamIndex::vowelMorph:     filter.setMorph (value); return true;
        case ParamIndex::vowelShift:     filter.setShift (value); return true;
        case ParamIndex::vowelSharp:     filter.setSharpness (value); return true;
        case ParamIndex::vowelLfoRate:   lfo.setRate (value); return true;
        case ParamIndex::vowelLfoDepth:  filter.setLfoDepth (value); return true;
        case ParamIndex::vowelMix:       filter.setMix (value); return true;
        // The cast truncates, so 1.9 selects wave 1.
        case ParamIndex::vowelLfoWave:   lfo.wave = (int) value; return true;
        case ParamIndex::vowelLfoSync:   lfo.setSync (value > 0.5f); return true;
        case ParamIndex::vowelLfoSyncRt: lfo.syncIndex = (int) value; return true;
        case ParamIndex::vowelLfoTime:   filter.setLfoTime (value); return true;
        // Degrees become a fraction of a cycle: 90 gives 0.25.
        case ParamIndex::vowelLfoPhase:  lfo.phaseOffset = value / 360.0f; return true;
        case ParamIndex::vowelLfoPW:     lfo.symmetry = value; return true;
        default: return false;
    }
}

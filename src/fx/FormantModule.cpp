#include "FormantModule.h"

#include <cmath>

void FormantModule::prepare (double sampleRate, int maxBlockSize)
{
    filter.prepare (sampleRate, maxBlockSize);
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
    if (enabled)
        filter.process (left, right, start, end, bpm, ppqPosition, transportRunning);
}

bool FormantModule::ownsParameter (unsigned index) const
{
    return index >= 111 && index <= 123;
}

bool FormantModule::setParameter (unsigned index, float value)
{
    if (! ownsParameter (index))
        return false;

    // A host may send NaN or infinity; kept, it would poison the smoothed settings for good.
    if (! std::isfinite (value))
        return true;

    auto& lfo = filter.getLfo();

    switch (index)
    {
        case 111: enabled = value > 0.5f; return true;
        case 112: filter.setMorph (value); return true;
        case 113: filter.setShift (value); return true;
        case 114: filter.setSharpness (value); return true;
        case 115: lfo.setRate (value); return true;
        case 116: filter.setLfoDepth (value); return true;
        case 117: filter.setMix (value); return true;
        case 118: lfo.wave = (int) value; return true;
        case 119: lfo.setSync (value > 0.5f); return true;
        case 120: lfo.syncIndex = (int) value; return true;
        case 121: filter.setLfoTime (value); return true;
        case 122: lfo.phaseOffset = value / 360.0f; return true;
        case 123: lfo.symmetry = value; return true;
        default: return false;
    }
}

#include "DjFilterModule.h"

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
    switch (index)
    {
        case 95: enabled = value > 0.5f; return true;
        case 96: core.setPosition (value); return true;
        case 97: core.setResonance (value); return true;
        default: return false;
    }
}

#include "ModulatorAnalyzer.h"

#include <cmath>

ModulatorAnalyzer::ModulatorAnalyzer() = default;

void ModulatorAnalyzer::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void ModulatorAnalyzer::setTransport (double bpm, double ppqPosition, bool isRunning) noexcept
{
    tempo = bpm;
    position = ppqPosition;
    running = isRunning;
}

void ModulatorAnalyzer::updateEnvelopeCoefficients() noexcept {}

void ModulatorAnalyzer::setEmphasis (float dbPerOctave) noexcept { emphasis = dbPerOctave; }

void ModulatorAnalyzer::setFreeze (bool shouldFreeze) noexcept { freeze = shouldFreeze; }

void ModulatorAnalyzer::processBlock (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    double sumSquares = 0.0;
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left != nullptr ? left[i] : 0.0f;
        const float r = right != nullptr ? right[i] : l;
        const float mono = 0.5f * (l + r) * inputGain;
        sumSquares += (double) mono * mono;
        peak = std::max (peak, std::abs (mono));
    }

    inputLevel.store ((float) std::sqrt (sumSquares / numSamples), std::memory_order_relaxed);
    inputPeak.store (peak, std::memory_order_relaxed);
}

void ModulatorAnalyzer::restartSequence() noexcept { sequenceEnded = false; }
void ModulatorAnalyzer::latchSequencePosition() noexcept {}

bool ModulatorAnalyzer::hasTriggeredSequenceEnded() const noexcept
{
    return sequenceEnded && triggerMode != 0 && isSequenceSourceActive();
}

bool ModulatorAnalyzer::isSequenceSourceActive() const noexcept { return false; }

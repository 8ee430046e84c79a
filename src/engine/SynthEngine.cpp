#include "SynthEngine.h"

#include "fx/FxModuleFactory.h"

SynthEngine::SynthEngine() = default;
SynthEngine::~SynthEngine() = default;

std::unique_ptr<SynthEngine> makeSynthEngine()
{
    auto engine = std::make_unique<SynthEngine>();

    for (auto* name : { "Chorus", "Echo", "Reverb", "Compressor", "Limiter" })
        engine->getRack().append (createFxModule (name));

    return engine;
}

void SynthEngine::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, newBlockSize);
    prepared = true;
}

void SynthEngine::releaseResources()
{
    prepared = false;
    rack.release();
}

void SynthEngine::setParameter (int index, float value)
{
    if (rack.setParameter (index, value))
        return;

    if (index == 28)
        outputGain = value;
    else if (index == 57)
        monoRetrigger = value >= 0.5f;
}

void SynthEngine::setTempo (double bpm, double ppqPosition, bool isTransportRunning)
{
    tempo = bpm;
    position = ppqPosition;
    transportRunning = isTransportRunning;
}

void SynthEngine::render (int firstSample, int endSample, float* left, float* right)
{
    if (endSample <= firstSample || left == nullptr || right == nullptr)
        return;

    rack.setPlayState (position, getActiveVoiceCount(), monoRetrigger, transportRunning);
    rack.process (left, right, firstSample, endSample, tempo);

    if (outputGain != 1.0f)
        for (int i = firstSample; i < endSample; ++i)
        {
            left[i] *= outputGain;

            if (right != left)
                right[i] *= outputGain;
        }
}

void SynthEngine::startNote (int, float) {}
void SynthEngine::noteOff (int) {}
void SynthEngine::setSustain (bool on) { sustain = on; }
void SynthEngine::allNotesOff() {}
void SynthEngine::releaseAllVoices() {}
int SynthEngine::getActiveVoiceCount() const noexcept { return 0; }

void SynthEngine::setPitchWheel (float value) { pitchWheel = value; }
void SynthEngine::setModWheel (float value) { modWheel = value; }

void SynthEngine::setNotePitchBend (int note, float semitones) noexcept
{
    if (note >= 0 && note < 128)
        notePitchBend[(size_t) note] = semitones;
}

void SynthEngine::setNotePressure (int note, float pressure) noexcept
{
    if (note >= 0 && note < 128)
        notePressure[(size_t) note] = pressure;
}

void SynthEngine::clearMpeNoteTables() noexcept
{
    notePitchBend.fill (0.0f);
    notePressure.fill (0.0f);
    channelPressure = 0.0f;
}

void SynthEngine::setBandLevels (const float* levels, int count)
{
    bandLevels = levels;
    numBands = count;
}

void SynthEngine::setKernels (const VoiceKernels* newKernels)
{
    kernels = newKernels;
}

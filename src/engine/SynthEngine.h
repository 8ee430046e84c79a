#pragma once

#include "ParameterReceiver.h"
#include "fx/FxRack.h"

#include <array>
#include <memory>

struct VoiceKernels;

// Turns notes into the instrument's output: voices, then the effect chain, then the output
// gain. Runs on the audio thread except for creation, prepare and the locked parameter push.
class SynthEngine : public ParameterReceiver
{
public:
    SynthEngine();
    ~SynthEngine() override;

    void prepare (double sampleRate, int blockSize);
    void releaseResources();
    bool isPrepared() const noexcept { return prepared; }

    void setParameter (int index, float value) override;
    void setTempo (double bpm, double ppqPosition, bool transportRunning);

    // Adds the span [firstSample, endSample) to the two channels; the span is never longer
    // than the prepared block size.
    void render (int firstSample, int endSample, float* left, float* right);

    void startNote (int note, float velocity);
    void noteOff (int note);
    void setSustain (bool on);
    void allNotesOff();
    void releaseAllVoices();
    int getActiveVoiceCount() const noexcept;

    void setPitchWheel (float value);
    void setModWheel (float value);
    void setChannelPressure (float value) noexcept { channelPressure = value; }
    void setNotePitchBend (int note, float semitones) noexcept;
    void setNotePressure (int note, float pressure) noexcept;
    void clearMpeNoteTables() noexcept;

    void setBandLevels (const float* levels, int numBands);
    void setKernels (const VoiceKernels* kernels);

    FxRack& getRack() noexcept { return rack; }
    juce::String getFxChainString() const { return rack.getChainString(); }
    void setFxChainFromNames (const juce::StringArray& names) { rack.setChainFromNames (names); }

    float getOutputGain() const noexcept { return outputGain; }
    float getPitchWheel() const noexcept { return pitchWheel; }
    float getModWheel() const noexcept { return modWheel; }
    float getChannelPressure() const noexcept { return channelPressure; }
    float getNotePitchBend (int note) const noexcept { return notePitchBend[(size_t) (note & 127)]; }
    float getNotePressure (int note) const noexcept { return notePressure[(size_t) (note & 127)]; }
    bool isSustainOn() const noexcept { return sustain; }
    double getTempo() const noexcept { return tempo; }

private:
    FxRack rack;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;

    double tempo = 120.0, position = 0.0;
    float outputGain = 1.0f;
    float pitchWheel = 0.0f, modWheel = 0.0f, channelPressure = 0.0f;
    bool sustain = false, monoRetrigger = false, transportRunning = false;
    std::array<float, 128> notePitchBend {}, notePressure {};

    const float* bandLevels = nullptr;
    int numBands = 0;
    const VoiceKernels* kernels = nullptr;
};

// A new engine with the default chain "Chorus,Echo,Reverb,Compressor,Limiter".
std::unique_ptr<SynthEngine> makeSynthEngine();

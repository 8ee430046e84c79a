#pragma once

#include "CarrierFilter.h"
#include "CarrierSource.h"
#include "ChannelBuffer.h"
#include "HeldNoteList.h"
#include "Lfo.h"
#include "NoteAccumulator.h"
#include "NoteVoice.h"
#include "ParameterReceiver.h"
#include "RampEnvelope.h"
#include "fx/FxRack.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct VoiceKernels;

// Turns notes into the instrument's output: a fixed pool of note voices on the carrier source,
// the carrier filter on their mix, then the effect chain and the output gain. Runs on the
// audio thread except for creation, prepare and the parameter push after a preset or state
// change, which the processor does under its callback lock; the engine itself takes no lock.
class SynthEngine : public ParameterReceiver
{
public:
    static constexpr int maxVoices = 24;
    static constexpr int defaultVoiceLimit = 8;

    SynthEngine();
    ~SynthEngine() override;

    // Allocates every buffer, links the voices to the accumulators and silences everything.
    // The processor prepares the chain afterwards.
    void prepare (double sampleRate, int blockSize);
    void releaseResources();
    bool isPrepared() const noexcept { return prepared; }

    // A real parameter value by table index: the first chain module that owns the index
    // takes it, else the engine.
    void setParameter (int index, float value) override;

    // The host tempo, its position in quarter notes at the start of the block and whether it
    // plays; the tempo factor 120 / bpm reaches every tempo-synchronised time.
    void setTempo (double bpm, double ppqPosition, bool transportRunning);

    // Adds the sound of [firstSample, endSample) to the two channels (left may equal right for
    // a one-channel buffer). Indices are positions in the host's block; spans longer than the
    // prepared block size are rendered in pieces.
    void render (int firstSample, int endSample, float* left, float* right);

    //==============================================================================
    void startNote (int note, float velocity);
    void noteOff (int note);
    void setSustain (bool on);
    // Stops every voice at once and forgets the note history.
    void allNotesOff();
    // A 5 ms fade-out of every sounding voice.
    void releaseAllVoices();

    //==============================================================================
    void setPitchWheel (float value);
    void setModWheel (float value) noexcept { modWheel = value; }
    void setChannelPressure (float value) noexcept { channelPressure = value; }
    void setNotePitchBend (int note, float semitones) noexcept;
    void setNotePressure (int note, float pressure) noexcept;
    void clearMpeNoteTables() noexcept;

    //==============================================================================
    // The modulator's band levels (an array that never moves) and the voice's kernels; both
    // stay owned by the caller.
    void setBandLevels (const float* levels, int numBands);
    void setKernels (const VoiceKernels* kernels);

    FxRack& getRack() noexcept { return rack; }
    juce::String getFxChainString() const { return rack.getChainString(); }
    void setFxChainFromNames (const juce::StringArray& names) { rack.setChainFromNames (names); }

    //==============================================================================
    // Inspection.
    int getActiveVoiceCount() const noexcept; // sounding voices in the whole pool
    const NoteVoice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    int getVoiceLimit() const noexcept { return voiceLimit; }
    bool isMono() const noexcept { return mono; }
    bool isMonoRetrigger() const noexcept { return monoRetrigger; }
    const HeldNoteList& getHeldNotes() const noexcept { return heldNotes; }
    const NoteAccumulator& getAmpAccumulator() const noexcept { return ampAccumulator; }
    const NoteAccumulator& getPitchAccumulator() const noexcept { return pitchAccumulator; }
    const CarrierSource& getCarrier() const noexcept { return carrier; }
    const CarrierFilter& getCarrierFilter() const noexcept { return filter; }
    const RampEnvelope& getFilterLfoFade() const noexcept { return filterLfoFade; }
    const Lfo& getFilterLfo() const noexcept { return filterLfo; }
    const Lfo& getVibratoLfo() const noexcept { return vibratoLfo; }
    bool isFilterBypassed() const noexcept { return filterBypass; }
    float getCutoff() const noexcept { return cutoff; }
    int64_t getSampleClock() const noexcept { return sampleClock; }
    // Grain-clock ticks that rebuilt the grains (the sounding voices' tables follow within the
    // tick).
    int64_t getTableRebuildCount() const noexcept { return tableRebuilds; }
    // Spans rendered with no voice sounding and the carrier filter at rest, whose voice mix
    // was silence without any per-sample work.
    int64_t getSilentSpanCount() const noexcept { return silentSpans; }

    float getOutputGain() const noexcept { return outputGain; }
    float getPitchWheel() const noexcept { return pitchWheel; }
    float getModWheel() const noexcept { return modWheel; }
    float getChannelPressure() const noexcept { return channelPressure; }
    float getNotePitchBend (int note) const noexcept { return notePitchBend[(size_t) (note & 127)]; }
    float getNotePressure (int note) const noexcept { return notePressure[(size_t) (note & 127)]; }
    bool isSustainOn() const noexcept { return sustain; }
    double getTempo() const noexcept { return tempo; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    void applyParameter (int index, float value);
    void renderPiece (int hostOffset, int numSamples, float* left, float* right);
    void renderVoices (int start, int end, double ppqAtStart);
    void updateModulation (int start, int end, double ppqAtStart, bool filterRuns);
    void tick (float shift, float modulation);
    int64_t nextTableRebuild() const noexcept;
    // The cross-fade clock of a voice's tables where the grain clock counts `sinceTick`.
    float tableClock (int voiceIndex, int64_t sinceTick) const noexcept;
    // Renders a voice on from where it stands in the span to `upTo`; the grain clock stands
    // at `clockPosition` in the span.
    void renderVoiceUpTo (int voiceIndex, int upTo, int clockPosition) noexcept;
    static int tableGroup (int voiceIndex) noexcept;
    int64_t tableOffset (int voiceIndex) const noexcept { return tableOffsets[(size_t) tableGroup (voiceIndex)]; }
    int findVoice (int note) const noexcept;
    // The first "NumVoices" voices (at least one); the voices that play are those, or voice 0
    // alone in mono mode.
    int limitedPoolSize() const noexcept;
    int poolSize() const noexcept;
    float releasingPitchFloor() const noexcept;
    void fadeVoicesOutsidePool() noexcept;
    void setClockSamples (int64_t samples) noexcept;
    double spanTempo() const noexcept;

    //==============================================================================
    std::array<NoteVoice, maxVoices> voices;
    int voiceLimit = defaultVoiceLimit;
    bool mono = false, monoRetrigger = false, sustain = false;
    HeldNoteList heldNotes;

    CarrierSource carrier;
    // The grain clock counted in whole samples since the last tick, so that where spans are
    // cut never moves a tick; the carrier's clock is this count times its step.
    int64_t samplesSinceTick = 0;
    int64_t samplesPerTick = 600;
    int64_t tableRebuilds = 0, silentSpans = 0;
    // The voices' table rebuilds are spread over the tick, so that its blocks share them: each
    // voice rebuilds its table at its group's offset after the tick (the grains are rebuilt at
    // the tick itself), 80 times a second, and cross-fades to it over the following tick.
    static constexpr int tableGroups = 8;
    std::array<int64_t, tableGroups> tableOffsets {};

    Lfo filterLfo, vibratoLfo;
    RampEnvelope filterLfoFade;
    ChannelBuffer cutoffBuffer, fadeBuffer;
    float cutoff = 0.8f;
    int filterType = ModulatedBiquad::lowPass; // from "FilterPass"
    bool filterBypass = true;
    CarrierFilter filter;

    std::vector<float> vibratoBuffer;
    float vibratoState1 = 0.0f, vibratoState2 = 0.0f, vibratoCoefficient = 1.0f;
    bool vibratoIdle = true; // no voice would hear the vibrato, so it was not worked out
    // The voices' vibrato depths in semitones (the vibrato amount, the mod wheel's) and the
    // aftertouch share, kept here to know whether any vibrato can be heard.
    float vibratoAmount = 0.0f, modWheelVibratoAmount = 3.0f, aftertouchVibrato = 0.0f;

    NoteAccumulator ampAccumulator, pitchAccumulator;
    int64_t sampleClock = 0;

    float formantShift = 0.0f, formantModulation = 0.0f;
    float rebuiltFormantShift = 0.0f, rebuiltFormantModulation = 0.0f;
    float tuning = 0.0f, fineTuning = 0.0f;

    float pitchWheel = 0.0f, modWheel = 0.0f, channelPressure = 0.0f;
    std::array<float, 128> notePitchBend {}, notePressure {};

    std::vector<float> mixLeft, mixRight;
    // Where each voice has rendered to in the span being rendered, and the span's vibrato.
    std::array<int, maxVoices> renderedTo {};
    const float* vibratoForSpan = nullptr;

    double sampleRate = 44100.0;
    int blockSize = 512;
    bool prepared = false;
    double tempo = 120.0, position = 0.0;           // what the LFOs render with
    double chainTempo = 120.0, chainPosition = 0.0; // what the effect chain gets
    bool transportRunning = false;
    double appliedTempo = 120.0; // the tempo whose factor the voices hold

    FxRack rack;
    float outputGain = 1.0f;
};

// A new engine with the default chain "Chorus,Echo,Reverb,Compressor,Limiter".
std::unique_ptr<SynthEngine> makeSynthEngine();

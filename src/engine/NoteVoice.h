#pragma once

#include "AmpEnvelope.h"
#include "CarrierSource.h"
#include "ChannelBuffer.h"
#include "NoteAccumulator.h"
#include "RampEnvelope.h"

#include <array>
#include <vector>

// Plays one note: builds a one-period table of the carrier from the current grain slot at
// every grain-clock tick, reads it with up to eight unison oscillators at the note's pitch
// (glide, tuning, bends, pitch envelope, vibrato), cross-fading from the previous table over
// each tick, and adds the result, shaped by its amp envelope, into the engine's mix.
class NoteVoice
{
public:
    static constexpr int minTableLength = 256;
    static constexpr int maxTableLength = 16384;
    // Table indices per grain sample above which a grain is folded into one period first.
    static constexpr double foldAboveStep = 1.0;
    // A released voice below this level (-100 dB) is finished.
    static constexpr float releaseFloor = 1.0e-5f;

    NoteVoice();

    void prepare (double sampleRate, int blockSize);
    void setTempo (double bpm) noexcept;

    // Starts (or, when already sounding, retriggers legato) a note. `floor` is the lowest
    // start value of the pitch ramp.
    void start (int note, float velocity, float floor, const CarrierSource& carrier) noexcept;
    void noteOff() noexcept;
    void holdByPedal() noexcept { ampEnvelope.holdByPedal(); }
    void pedalUp() noexcept { ampEnvelope.pedalUp(); }
    // The 5 ms linear fade-out that ends in a reset.
    void startFade() noexcept;
    void reset() noexcept;

    // Adds [start, end) into the mix. `vibrato` (may be null) is the engine's smoothed vibrato.
    void render (int start, int end, const CarrierSource& carrier, float* mixLeft, float* mixRight,
                 const float* vibrato, float modWheel) noexcept;

    // Builds table k (0 or 1) from a grain slot at a pitch in note numbers.
    void buildPeriodTable (int k, const CarrierSource::GrainSlot& slot, const CarrierSource& carrier, float pitch) noexcept;

    //==============================================================================
    bool isSounding() const noexcept { return sounding; }
    bool isFading() const noexcept { return fading; }
    bool isReleasing() const noexcept;
    int getNote() const noexcept { return note; }
    float getAmpLevel() const noexcept { return ampEnvelope.level; }
    float getPitchRampValue() const noexcept { return pitchRamp.value; }
    float getLastPitch() const noexcept { return lastPitch; }
    float getGlidedNote() const noexcept { return glidedNote; }
    float getFadeGain() const noexcept { return fadeGain; }

    int getCurrentTable() const noexcept { return currentTable; }
    void flipTable() noexcept
    {
        currentTable ^= 1;
        differenceCurrent = false;
    }
    // Where the cross-fade to the current table stands at the next render (0 at the rebuild,
    // 1 a tick later), moving on by the carrier's clock step per sample.
    void setTableClock (float clock) noexcept { tableClock = clock; }
    float getTableClock() const noexcept { return tableClock; }
    const float* getTable (int k) const noexcept { return tables[(size_t) (k & 1)].data() + tableGuardBefore; }
    int getTableLength (int k) const noexcept { return tableLength[(size_t) (k & 1)]; }
    bool isTableEmpty (int k) const noexcept { return tableEmpty[(size_t) (k & 1)]; }
    float getUnisonPhase (int oscillator) const noexcept { return phases[(size_t) oscillator]; }

    // Per-note expression, written by the engine before each chunk.
    void setBendTarget (float semitones) noexcept { bendTarget = semitones; }
    void setSmoothedBend (float semitones) noexcept { smoothedBend = semitones; }
    void setPressure (float value) noexcept { pressure = value; }

    AmpEnvelope& getAmpEnvelope() noexcept { return ampEnvelope; }
    RampEnvelope& getPitchRamp() noexcept { return pitchRamp; }
    RampEnvelope& getVibratoFade() noexcept { return vibratoFade; }
    const AmpEnvelope& getAmpEnvelope() const noexcept { return ampEnvelope; }
    const RampEnvelope& getPitchRamp() const noexcept { return pitchRamp; }
    const RampEnvelope& getVibratoFade() const noexcept { return vibratoFade; }
    void setPitchAccumulator (NoteAccumulator* accumulator) noexcept { pitchAccumulator = accumulator; }

    // Parameter copies.
    float pitchEnvDepth = 0.0f;          // semitones
    float pitchEnvSensitivity = 0.5f;
    float vibratoDepth = 0.0f;           // semitones
    float modWheelVibratoDepth = 3.0f;   // semitones
    float glideTime = 0.0f;              // seconds
    float tuning = 0.0f, fineTuning = 0.0f; // semitones
    float pitchWheel = 0.0f;             // -1..1
    float pitchWheelRange = 12.0f;       // semitones
    float aftertouchToSustain = 0.6f;
    float aftertouchToVibrato = 0.0f;

private:
    void computePitch (int start, int end, const float* vibrato, float modWheel) noexcept;
    void renderOscillator (int start, int end, const CarrierSource& carrier) noexcept;
    // The cross-fade weight of every sample and every oscillator's phases.
    template <int count>
    void runPhases (int start, int end, const float* const* detune, float clockStep) noexcept;
    // Adds the oscillators' reads of both tables, cross-faded, to the output: all of them from
    // tables of one length, or one oscillator from tables of two.
    void readBlended (int start, int end, int count, const CarrierSource& carrier) noexcept;
    void readEach (int start, int end, int oscillator, const float* gainLeft, const float* gainRight) noexcept;
    // Adds a grain whose centre lands on `position`; false when nothing was placed.
    bool placeGrain (float* table, int length, const CarrierSource::Grain& grain, int position,
                     float gain, double step, float amplitude) noexcept;
    // Two ways to the same sum: reading the grain at every table index it covers, or folding
    // it into one period first.
    void sampleGrain (float* table, int length, const CarrierSource::Grain& grain, int position,
                      float scale, double step) noexcept;
    void foldGrain (float* table, int length, const CarrierSource::Grain& grain, int position,
                    float scale, double step) noexcept;
    void applyTone (float* table, int length, float integration, float directMix) noexcept;
    float startPitch() const noexcept;

    // Each table is stored with a copy of its last sample before it and of its first three
    // after it, so that the four points around any index can be read in one piece.
    static constexpr int tableGuardBefore = 1, tableGuardAfter = 3;
    float* tableStart (int k) noexcept { return tables[(size_t) (k & 1)].data() + tableGuardBefore; }
    static void wrapGuards (float* table, int length) noexcept;

    std::array<std::vector<float>, 2> tables;
    // The current table less the previous one, guards included, made once per rebuild for
    // the cross-faded reads (the same float difference they would take at every sample).
    std::vector<float> difference;
    bool differenceCurrent = false;
    std::vector<float> scratch;
    std::vector<double> foldBins; // two per table index
    // The sum and the sum of squares of the table being built, when the last grain's fold
    // took them on its way.
    double tableSum = 0.0, tableEnergy = 0.0;
    bool tableSumsKnown = false;
    std::array<int, 2> tableLength { minTableLength, minTableLength };
    std::array<bool, 2> tableEmpty { true, true };
    int currentTable = 0;
    float tableClock = 1.0f;

    std::array<float, CarrierSource::maxUnison> phases {};

    AmpEnvelope ampEnvelope;
    RampEnvelope pitchRamp, vibratoFade;
    ChannelBuffer ampBuffer, pitchEnvBuffer, vibratoFadeBuffer, pitchBuffer;
    std::vector<float> oscLeft, oscRight;
    // Per-sample cross-fade weights and oscillator phases of the chunk being rendered.
    std::vector<float> mixBuffer, phaseBuffer;
    NoteAccumulator* pitchAccumulator = nullptr;

    bool sounding = false, fading = false;
    float fadeGain = 1.0f, fadeStep = 1.0f / 220.5f;
    int note = -1;
    float gate = 0.0f;
    float targetNote = 60.0f, glidedNote = 60.0f, lastPitch = 60.0f;
    double sampleRate = 44100.0;
    int blockSize = 512;

    float bendTarget = 0.0f, smoothedBend = 0.0f;
    float pressure = 0.0f, smoothedPressure = 0.0f;
    float expressionCoefficient = 1.0f;
};

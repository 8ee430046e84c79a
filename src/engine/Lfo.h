#pragma once

#include "Wavetable.h"

#include <array>
#include <vector>

// Low-frequency oscillator: renders one control value per sample of a span into `values`,
// indexed by sample position within the block. Owners set the public fields from their
// parameters; only prepare() allocates.
//
// Tempo sync: while the host transport runs, the phase follows the host position (taken at
// the start of each rendered span); while it is stopped, or there is no host position, the
// oscillator runs freely at the synchronised rate, so a stopped host still gets a smooth
// modulation instead of one restarted every block.
class Lfo
{
public:
    static constexpr int numWaves = 11;
    static constexpr int numSyncRates = 20;

    // Cycles per quarter-note beat, by sync row. Row 11 is 0.8 (row 10 already is 3/4).
    static constexpr std::array<float, numSyncRates> syncTable {
        1.0f / 32, 1.0f / 24, 1.0f / 16, 1.0f / 12, 1.0f / 8, 1.0f / 6, 1.0f / 4, 1.0f / 3, 1.0f / 2, 2.0f / 3,
        3.0f / 4, 0.8f, 1.0f, 4.0f / 3, 3.0f / 2, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f
    };

    // Allocates the values buffer (blockSize floats), restarts the phase and the random walk,
    // and takes four steps of the walk.
    void prepare (double sampleRate, int blockSize);

    void setRate (float hz) noexcept;
    void setSync (bool on) noexcept;

    // Fills values[start, end) (end is limited to the block size). `blockPpq` is the host
    // position in quarter notes at sample 0 of the current block, `bpm` the host tempo (120
    // is used when it is not positive) and `transportRunning` whether the host plays.
    void render (int start, int end, double bpm, double blockPpq, bool transportRunning) noexcept;

    // Moves the oscillator over [start, end) exactly as render() would (phase and random
    // draws) without working out its values, for an owner that has no use for them now.
    void advance (int start, int end, double bpm, double blockPpq, bool transportRunning) noexcept;

    // One step of the random walk between the targets of waves 5 and 6.
    void nextRandomTarget() noexcept;

    // The shape of `wave` (0..1) at the warped phase p in [0, 1); the random waves read the
    // current targets.
    float waveValue (float p) const noexcept;

    // The phase after the symmetry warp, for a running phase.
    float shapedPhase (float runningPhase) const noexcept;

    const float* getValues() const noexcept { return values.data(); }
    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Owner-set fields.
    int wave = 0;              // 0..10
    bool unipolar = false;     // 0..depth instead of -depth..+depth
    float phaseOffset = 0.0f;  // cycles, added before shaping
    float symmetry = 0.5f;     // phase warp point, 0..1
    float depth = 1.0f;
    int syncIndex = 6;         // row of the sync table

    // Running state, readable for inspection.
    float rate = 1.0f;         // free-running rate, Hz
    float phase = 0.0f;        // cycles
    float increment = 0.0f;    // cycles per sample
    float previousTarget = 0.0f, target = 0.0f;
    int randomSegment = 0;
    bool tempoSync = true;

private:
    template <bool writeValues>
    void run (int start, int end, double bpm, double blockPpq, bool transportRunning) noexcept;

    double sampleRate = 0.0;
    int blockSize = 0;
    std::vector<float> values;
    const Wavetable* raisedCosine = nullptr;
};

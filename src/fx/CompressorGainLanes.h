#pragma once

// The compressor's gain law over a run of detector levels, several at a time: the gain change
// in dB and the linear gain (times the make-up gain) of each. Below the knee, and with the
// detector under its floor, the gain is exactly what compressorGainDb gives; in the knee and
// above, within a few parts in 10^7 (the lanes' log and power). Where the processor has AVX2
// the run goes eight at a time, with the same operations and so the same results.
struct CompressorGainLanes
{
    CompressorGainLanes (float thresholdDb, float ratio, float kneeDb, float detectorFloor, float silentLevelDb) noexcept;

    // detectors, makeups, gains and gainsDb hold n values, and room up to n rounded up to
    // eight; the padding of detectors and makeups must hold finite values.
    void apply (const float* detectors, const float* makeups, float* gains, float* gainsDb, int n) const noexcept;

    // The same, four at a time whatever the processor (what apply() is measured against).
    void applyFour (const float* detectors, const float* makeups, float* gains, float* gainsDb, int n) const noexcept;

    static bool hasEightLanes() noexcept;

    float thresholdDb, ratio, slope, kneeDb, halfKnee, detectorFloor, silentLevelDb, silentGainDb;
    // A detector below this level is under the knee by a margin far wider than the log's
    // error: its gain change is exactly 0 (and its gain exactly the make-up gain).
    float belowKnee;
    bool silentIsUnity;
};

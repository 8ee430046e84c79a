#pragma once

#include <array>
#include <cstddef>
#include <vector>

// The waveshaper's transfer function: six curves sampled into tables over [-4, 4] and read
// with cubic interpolation, with drive, bias, output level and dry/wet mix. The module and the
// effect display each own one, so the display draws exactly what the module applies.
class WaveshaperCore
{
public:
    static constexpr int numCurves = 6;
    static constexpr int tableSize = 4096;
    static constexpr int transferPoints = 128;

    WaveshaperCore();

    void setCurve (int newCurve) noexcept;
    void setDrive (float newDrive) noexcept;
    void setBias (float newBias) noexcept;
    void setLevelDb (float levelDb) noexcept;
    void setMix (float newMix) noexcept;

    int getCurve() const noexcept { return curve; }
    float getDrive() const noexcept { return drive; }
    float getBias() const noexcept { return bias; }
    float getLevel() const noexcept { return level; }
    float getMix() const noexcept { return mix; }

    // When on, shape() returns its input unchanged (the display's bypassed look).
    bool passThrough = false;

    // The output for one input sample, dry/wet mix included; a non-finite input gives 0.
    float shape (float x) const noexcept;

    // Curve c at x by table lookup (x beyond [-4, 4] reads the table's ends).
    float lookup (int curveIndex, float x) const noexcept;

    // The shape of 128 evenly spaced inputs from `from` to `to`, both ends included.
    std::array<float, transferPoints> sampleTransferCurve (float from, float to) const noexcept;

    // The exact curve, as the tables are filled from it.
    static float evaluateCurve (int curveIndex, float x) noexcept;

private:
    void fillCurveTable (int curveIndex);
    void updateDriveGain() noexcept;
    const float* table (int curveIndex) const noexcept { return tables.data() + (std::size_t) curveIndex * tableSize; }

    std::vector<float> tables;
    int curve = 0;
    float drive = 0.5f;
    float bias = 0.0f;
    float level = 1.0f;
    float mix = 1.0f;
    // From curve and drive: the input gain k = 1 + 23 drive^2 and the curve's magnitude at a
    // full-scale input, which the output is divided by.
    float driveGain = 1.0f, fullScale = 1.0f;
};

/*
 * Six transfer curves are computed once at construction into back-to-back tables, then read by
 * shape() through a Catmull-Rom lookup. The setters check their value. The curve and drive setters
 * also recompute the input gain and the full-scale magnitude that shape() divides by, so shape()
 * does no per-sample work beyond clamps, the lookup and the mix. sampleTransferCurve() runs
 * shape() over a range, so a display gets the same output the audio path applies.
 */
#include "WaveshaperCore.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979f;

float tube (float x) noexcept
{
    const float a = std::tanh (1.5f * x) / std::tanh (1.5f) * 0.95f - 0.05f;
    return 0.9f * (a < 0.0f ? a / (1.0f - 3.0f * a) : std::tanh (2.2f * a + 0.08f));
}
} // namespace

WaveshaperCore::WaveshaperCore() : tables ((size_t) numCurves * tableSize)
{
    for (int c = 0; c < numCurves; ++c)
        fillCurveTable (c);

    updateDriveGain();
}

float WaveshaperCore::evaluateCurve (int curveIndex, float x) noexcept
{
    switch (curveIndex)
    {
        // Curve 1 is asymmetric: a scaled tanh above zero and a rational soft clip below.
        case 1:
            return x >= 0.0f ? 1.1f * std::tanh (0.8f * x) : 1.05f * x / (0.4f * x * x + 1.0f);
        case 2:
            // Subtracting tube(0) makes this curve pass through 0 at x = 0.
            return tube (x) - tube (0.0f);
        case 3:
        {
            const float y = 0.8f * std::tanh (2.0f * std::clamp (2.5f * x, -0.7f, 0.7f));
            return y - 0.04f * y * y * y;
        }
        case 4:
        {
            const float y = std::log (1.0f + 8.0f * std::abs (x)) / std::log (9.0f);
            return x < 0.0f ? -y : y;
        }
        case 5:
        {
            const float y = std::atan (0.6f * pi * x) / (pi / 2.0f);
            return y - 0.05f * y * y * y;
        }
        // Curve 0, and any index outside 1 to 5, is plain tanh.
        default:
            return std::tanh (x);
    }
}

void WaveshaperCore::fillCurveTable (int curveIndex)
{
    // Each curve occupies tableSize consecutive floats, curve 0 first.
    float* t = tables.data() + (size_t) curveIndex * tableSize;

    for (int i = 0; i < tableSize; ++i)
        t[i] = evaluateCurve (curveIndex, (float) i / (float) (tableSize - 1) * 8.0f - 4.0f);
}

void WaveshaperCore::updateDriveGain() noexcept
{
    // Drive 0 gives k = 1, drive 0.5 gives 6.75 and drive 1 gives 24. Since k is at least 1,
    // fullScale is the curve at min(k, 4); for drive 0.5 that is the curve's magnitude at 4.
    driveGain = 1.0f + 23.0f * drive * drive;
    fullScale = std::abs (lookup (curve, std::clamp (driveGain, -4.0f, 4.0f)));
}

void WaveshaperCore::setCurve (int newCurve) noexcept
{
    curve = std::clamp (newCurve, 0, numCurves - 1);
    updateDriveGain();
}

void WaveshaperCore::setDrive (float newDrive) noexcept
{
    // A non-finite drive leaves the previous drive, gain and fullScale in place.
    if (! std::isfinite (newDrive))
        return;

    drive = std::clamp (newDrive, 0.0f, 1.0f);
    updateDriveGain();
}

void WaveshaperCore::setBias (float newBias) noexcept
{
    if (std::isfinite (newBias))
        bias = std::clamp (newBias, -1.0f, 1.0f);
}

void WaveshaperCore::setLevelDb (float levelDb) noexcept
{
    if (std::isfinite (levelDb))
        level = std::pow (10.0f, levelDb / 20.0f);
}

void WaveshaperCore::setMix (float newMix) noexcept
{
    if (std::isfinite (newMix))
        mix = std::clamp (newMix, 0.0f, 1.0f);
}

float WaveshaperCore::lookup (int curveIndex, float x) const noexcept
{
    const float* t = table (curveIndex);
    // Maps x onto a fractional table index: x = 0 gives 2047.5, so i = 2047 and f = 0.5.
    const float position = std::clamp ((x + 4.0f) / 8.0f, 0.0f, 1.0f) * (float) (tableSize - 1);
    const int i = (int) position;
    const float f = position - (float) i;

    // Neighbour indices are clamped, so at the table's ends the edge sample repeats instead of
    // being read out of bounds.
    return catmullRom (f, t[std::max (i - 1, 0)], t[i], t[std::min (i + 1, tableSize - 1)],
                       t[std::min (i + 2, tableSize - 1)]);
}

float WaveshaperCore::shape (float x) const noexcept
{
    if (passThrough)
        return x;

    if (! std::isfinite (x))
        return 0.0f;

    const float a = std::clamp (x, -4.0f, 4.0f);
    const float k = driveGain;
    // This expands to u = a·k + bias, so the bias shifts the curve's input by the same amount
    // whatever the drive.
    const float u = std::clamp ((a + bias / k) * k, -4.0f, 4.0f);
    const float e = lookup (curve, u);

    // Dividing by the curve's value for a full-scale input without bias makes an input of 1
    // come out at the set level whatever the drive.
    const float n = fullScale;
    // A fullScale near zero skips the division rather than amplifying the output enormously.
    const float wet = n > 0.000001f ? e * level / n : e * level;

    const float y = (1.0f - mix) * a + mix * wet;
    return std::isfinite (y) ? y : 0.0f;
}

std::array<float, WaveshaperCore::transferPoints> WaveshaperCore::sampleTransferCurve (float from, float to) const noexcept
{
    std::array<float, transferPoints> values {};

    for (int i = 0; i < transferPoints; ++i)
        values[(size_t) i] = shape (from + (to - from) * (float) i / (float) (transferPoints - 1));

    return values;
}

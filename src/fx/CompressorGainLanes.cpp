/*
 * Works out the compressor's gain law over a block of detector levels in vector lanes. applyLanes
 * handles the block four or eight values at a time: it takes log2 of each level, evaluates the
 * knee curve per lane, and uses exp2 to get back a linear gain times the make-up gain. apply takes
 * the eight-lane path when it is compiled in and wide_lanes::enabled() reports it; otherwise it
 * uses applyFour, which falls back to a scalar loop over compressorGainDb when lanes are not
 * compiled.
 */
#include "CompressorGainLanes.h"

#include "CompressorGain.h"
#include "engine/EightLanes.h"
#include "engine/LogExpLanes.h"

#include <cmath>

namespace
{
#if ORVANE_FLOAT_LANES
template <typename F, typename I, int width>
__attribute__ ((always_inline)) inline void applyLanes (const CompressorGainLanes& law, const float* detectors, const float* makeups,
                                                        float* gains, float* gainsDb, int n) noexcept
{
    for (int k = 0; k < n; k += width)
    {
        F d, makeup;
        std::memcpy (&d, detectors + k, sizeof (d));
        std::memcpy (&makeup, makeups + k, sizeof (makeup));
        // A lane is unity when it lies below the knee; a floored lane also counts as unity only if
        // the silent level itself maps to exactly +0 dB.
        const I floored = d <= law.detectorFloor;
        const I quiet = d < law.belowKnee;
        const I unity = law.silentIsUnity ? quiet : (quiet & ~floored);
        int all = -1;

        // all stays −1 only if every lane is unity, and then the whole group skips log and exp,
        // leaving gain change 0 and gain equal to the make-up.
        for (int j = 0; j < width; ++j)
            all &= unity[j];

        F g {}, gain = makeup;

        if (all == 0)
        {
            // Floored lanes take the log of 1, which avoids the log of zero or a negative number;
            // their level is replaced by the silent level just below.
            F logOf = floored ? 1.0f : d;
            log2InPlace<F, I> (logOf);
            // log2 times 20·log10(2) gives dB; for example, d = 0.5 gives −6.02 dB.
            const F levelDb = floored ? law.silentLevelDb : logOf * 6.02059991327962390f;
            const F over = levelDb - law.thresholdDb;
            const F intoKnee = over + law.halfKnee;
            g = over > law.halfKnee ? law.slope * over : law.slope * intoKnee * intoKnee / (2.0f * law.kneeDb);
            g = over < -law.halfKnee ? 0.0f : g;
            g = floored ? law.silentGainDb : g;
            // dB/20 times log2(10), so that exp2 yields 10^(dB/20); for example, −6 dB becomes
            // 2^−0.997 ≈ 0.501.
            gain = g * 0.166096404744368117f;
            exp2InPlace<F, I> (gain);
            gain *= makeup;
        }

        std::memcpy (gainsDb + k, &g, sizeof (g));
        std::memcpy (gains + k, &gain, sizeof (gain));
    }
}

 #if ORVANE_WIDE_LANES
  #define ORVANE_EIGHT_LANES 1

ORVANE_WIDE_TARGET void applyEight (const CompressorGainLanes& law, const float* detectors, const float* makeups,
                                    float* gains, float* gainsDb, int n) noexcept
{
    applyLanes<v8f, v8i, 8> (law, detectors, makeups, gains, gainsDb, n);
}
 #endif
#endif
} // namespace

CompressorGainLanes::CompressorGainLanes (float threshold, float ratioSetting, float knee, float floorLevel, float silentLevel) noexcept
    : thresholdDb (threshold),
      ratio (ratioSetting),
      slope (1.0f / ratioSetting - 1.0f),
      kneeDb (knee),
      halfKnee (knee * 0.5f),
      detectorFloor (floorLevel),
      silentLevelDb (silentLevel),
      silentGainDb (compressorGainDb (silentLevel, threshold, ratioSetting, knee)),
      belowKnee ((float) std::pow (10.0, ((double) threshold - (double) (knee * 0.5f) - 0.01) / 20.0)),
      silentIsUnity (silentGainDb == 0.0f && ! std::signbit (silentGainDb))
{
}

bool CompressorGainLanes::hasEightLanes() noexcept
{
#if defined(ORVANE_EIGHT_LANES)
    return wide_lanes::enabled();
#else
    return false;
#endif
}

void CompressorGainLanes::apply (const float* detectors, const float* makeups, float* gains, float* gainsDb, int n) const noexcept
{
#if defined(ORVANE_EIGHT_LANES)
    // This is decided at run time, so one build serves processors with and without the wide lanes.
    if (wide_lanes::enabled())
    {
        applyEight (*this, detectors, makeups, gains, gainsDb, n);
        return;
    }
#endif

    applyFour (detectors, makeups, gains, gainsDb, n);
}

void CompressorGainLanes::applyFour (const float* detectors, const float* makeups, float* gains, float* gainsDb, int n) const noexcept
{
#if ORVANE_FLOAT_LANES
    applyLanes<v4f, v4i, 4> (*this, detectors, makeups, gains, gainsDb, n);
#else
    for (int k = 0; k < n; ++k)
    {
        const float levelDb = detectors[k] > detectorFloor ? 20.0f * std::log10 (detectors[k]) : silentLevelDb;
        gainsDb[k] = compressorGainDb (levelDb, thresholdDb, ratio, kneeDb);
        // A gain change of exactly 0 dB skips pow and gives the make-up gain unchanged.
        gains[k] = (gainsDb[k] == 0.0f ? 1.0f : std::pow (10.0f, gainsDb[k] / 20.0f)) * makeups[k];
    }
#endif
}

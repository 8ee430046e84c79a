#include "FxTestSignals.h"

#include "fx/StereoBiquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

using namespace fxtest;

namespace
{
// Steady-state gain in dB of a designed filter for a sine, measured after the transient.
double measuredGainDb (StereoBiquad filter, double hz, double sampleRate)
{
    const int n = (int) sampleRate;
    auto s = sine (n, hz, sampleRate, 0.5f);
    const double inputRms = rms (s.left, n / 2);

    for (int i = 0; i < n; ++i)
        filter.process (s.left[(size_t) i], s.right[(size_t) i]);

    EXPECT_NEAR (rms (s.left, n / 2), rms (s.right, n / 2), 1.0e-6);
    return toDb (rms (s.left, n / 2) / inputRms);
}
} // namespace

TEST (StereoBiquad, ResponseMatchesDesign)
{
    // At the design frequency |H| = q (0.707: -3.0116 dB); far into the passband 0 dB; a decade
    // into the stopband -40 dB, less near Nyquist where the bilinear transform's zero pulls the
    // low-pass down (-42.74 dB at 10 kHz for 1 kHz at 48 kHz).
    struct Case { bool lowPass; double cutoff, probe, expectedDb, toleranceDb; };
    const Case cases[] = {
        { true, 1000, 1000, -3.0116, 0.02 },  { true, 1000, 50, 0.0, 0.01 },
        { true, 1000, 10000, -42.74, 0.1 },    { false, 1000, 1000, -3.0116, 0.02 },
        { false, 1000, 15000, 0.0, 0.05 },    { false, 1000, 100, -40.03, 0.1 },
        { false, 140, 140, -3.0116, 0.03 },   { true, 8000, 8000, -3.0116, 0.02 },
    };
    const double sampleRate = 48000;

    for (auto& c : cases)
    {
        StereoBiquad filter;

        if (c.lowPass)
            filter.designLowPass ((float) (c.cutoff / sampleRate), 0.707f);
        else
            filter.designHighPass ((float) (c.cutoff / sampleRate), 0.707f);

        EXPECT_NEAR (measuredGainDb (filter, c.probe, sampleRate), c.expectedDb, c.toleranceDb)
            << (c.lowPass ? "low-pass " : "high-pass ") << c.cutoff << " Hz probed at " << c.probe;
    }
}

TEST (StereoBiquad, CutoffAboveNyquistStaysStable)
{
    // 20 kHz at 22.05 kHz lies beyond Nyquist: the design is limited, the filter stays stable
    // and still passes low frequencies.
    for (double sampleRate : { 22050.0, 32000.0 })
    {
        StereoBiquad filter;
        filter.designLowPass ((float) (20000.0 / sampleRate), 0.707f);

        auto s = noise ((int) sampleRate, 1.0f);

        for (int i = 0; i < s.size(); ++i)
            filter.process (s.left[(size_t) i], s.right[(size_t) i]);

        EXPECT_TRUE (allFinite (s));
        EXPECT_LT (peak (s.left), 4.0f);
        EXPECT_NEAR (measuredGainDb (filter, 200, sampleRate), 0.0, 0.05) << sampleRate;
    }
}

TEST (StereoBiquad, NonFiniteInputDoesNotStick)
{
    StereoBiquad filter;
    filter.designLowPass (1000.0f / 48000.0f, 0.707f);

    float l = std::numeric_limits<float>::quiet_NaN(), r = 0.5f;
    filter.process (l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_TRUE (std::isfinite (r));

    l = std::numeric_limits<float>::infinity();
    filter.process (l, r);

    auto s = sine (4800, 100, 48000, 0.5f);

    for (int i = 0; i < s.size(); ++i)
        filter.process (s.left[(size_t) i], s.right[(size_t) i]);

    EXPECT_TRUE (allFinite (s));
    EXPECT_NEAR (rms (s.left, 2400), rms (s.right, 2400), 1.0e-3);
}

TEST (StereoBiquad, SeriesSpanMatchesOneSampleAtATime)
{
    // Two filters in series over a span give what the two give sample by sample, to the bit,
    // through a NaN and an infinity (which reset a channel) and across spans of every length.
    auto make = []
    {
        std::pair<StereoBiquad, StereoBiquad> p;
        p.first.designLowPass (8000.0f / 48000.0f, 0.5f);
        p.second.designHighPass (140.0f / 48000.0f, 0.5f);
        return p;
    };

    auto spanned = make(), single = make();
    auto s = noise (4800, 1.0f);
    s.left[100] = std::numeric_limits<float>::quiet_NaN();
    s.right[2000] = std::numeric_limits<float>::infinity();
    s.left[3000] = 1.0e38f;
    auto t = s;

    for (int i = 0; i < s.size(); ++i)
    {
        single.first.process (t.left[(size_t) i], t.right[(size_t) i]);
        single.second.process (t.left[(size_t) i], t.right[(size_t) i]);
    }

    for (int start = 0, length = 0; start < s.size(); start += length, length = length % 70 + 1)
    {
        const int n = std::min (length, s.size() - start);
        StereoBiquad::processSeries (spanned.first, spanned.second, &s.left[(size_t) start], &s.right[(size_t) start], n);
    }

    for (int i = 0; i < s.size(); ++i)
    {
        ASSERT_EQ (std::memcmp (&s.left[(size_t) i], &t.left[(size_t) i], sizeof (float)), 0) << i;
        ASSERT_EQ (std::memcmp (&s.right[(size_t) i], &t.right[(size_t) i], sizeof (float)), 0) << i;
    }

    EXPECT_EQ (spanned.first.historyPeak(), single.first.historyPeak());
    EXPECT_EQ (spanned.second.historyPeak(), single.second.historyPeak());
}

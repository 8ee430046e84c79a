/*
 * Tests CarrierFilter and its ModulatedBiquad stage by measuring real output: gain against the
 * cookbook biquad formulas, the resonance-to-Q law and pass selection, clamping of cutoff
 * positions, filter state across type and resonance changes, rebuilding the table on a new rate,
 * and stability under full resonance, fast sweeps and extreme or NaN input. Every process call
 * takes one cutoff position per sample, so a sweep is just a changing array. measuredGain resets
 * the filter, runs one second of a sine and reads the tone amplitude from the second half only, so
 * the start-up transient is left out.
 */
#include "engine/CarrierFilter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>

using namespace signal_measure;

namespace
{
// The analytic magnitude of the cookbook low-, band- and high-pass at w0 with quality q.
double analyticGain (int type, double f0, double q, double hz, double sampleRate)
{
    // w0 is the design frequency in radians per sample; alpha sets the bandwidth from q, as in the
    // cookbook formulas.
    const double w0 = twoPi * f0 / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    const double cw = std::cos (w0);
    double b0, b1, b2;

    // Any type that is neither high- nor band-pass gets the low-pass numerator.
    if (type == ModulatedBiquad::highPass)      { b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = b0; }
    else if (type == ModulatedBiquad::bandPass) { b0 = std::sin (w0) / 2; b1 = 0; b2 = -b0; }
    else                                        { b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = b0; }

    const double a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    // z is e^(-jw) at the test frequency, so the two quadratics evaluate the transfer function in
    // powers of z^-1 on the unit circle.
    const auto z = std::polar (1.0, -twoPi * hz / sampleRate);
    return std::abs ((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
}

// Runs a sine through a filter at a fixed position and returns the settled gain.
double measuredGain (CarrierFilter& filter, float position, double hz, double sampleRate)
{
    // One second of samples; reading only from n / 2 onward gives the filter half a second to
    // settle.
    const int n = (int) sampleRate;
    auto left = sine (hz, sampleRate, n);
    auto right = left;
    std::vector<float> cutoffs ((size_t) n, position);
    float* channels[] = { left.data(), right.data() };

    // The reset matters because one filter is reused for each test frequency in the caller's loop.
    filter.reset();
    filter.process (0, n, channels, cutoffs.data());

    // Both channels get the same input, so equal outputs show that both are filtered alike.
    EXPECT_EQ (left, right);
    return toneAmplitude (left.data(), n / 2, n, hz, sampleRate);
}
} // namespace

TEST (CarrierFilter, MatchesTheAnalyticResponseWithinATenthOfADecibel)
{
    const double rate = 48000.0;

    // 3 types × 3 positions × 2 resonances × 3 test frequencies make 54 measurements.
    for (int type : { ModulatedBiquad::lowPass, ModulatedBiquad::bandPass, ModulatedBiquad::highPass })
        for (int node : { 1200, 2400, 3300 }) // exact table positions: about 1 kHz, 3.6 kHz, 10.7 kHz
            for (float resonance : { 0.0f, CarrierFilter::resonanceScale })
            {
                CarrierFilter filter;
                filter.prepare (rate, 512);
                filter.setResonance (resonance);
                filter.setType (type);

                // Table nodes map to positions by dividing by 4095, so node 4095 would be position
                // 1.0.
                const float position = (float) node / 4095.0f;
                // f0 and q are read back from the filter's own design, so this checks the filter
                // against its design formulas rather than against fixed frequencies.
                const double f0 = ModulatedBiquad::designFrequency (position, rate);
                const double q = filter.getStage().getQ();

                for (double ratio : { 0.5, 1.0, 2.0 })
                {
                    // The test frequency is held at 0.45 of the rate to stay below Nyquist; at 48
                    // kHz a doubled f0 above 10.8 kHz is cut to 21.6 kHz.
                    const double hz = std::min (f0 * ratio, 0.45 * rate);
                    const double expected = toDb (analyticGain (type, f0, q, hz, rate));
                    const double measured = toDb (measuredGain (filter, position, hz, rate));

                    EXPECT_NEAR (measured, expected, 0.1)
                        << "type " << type << " f0 " << f0 << " q " << q << " at " << hz << " Hz";
                }
            }
}

TEST (CarrierFilter, LowPassIsThreeDecibelsDownAtCutoffAndPassesTheBand)
{
    CarrierFilter filter;
    filter.prepare (48000.0, 512);
    filter.setResonance (0.0f);
    filter.setType (ModulatedBiquad::lowPass);

    const float position = cutoffPositionFromHz (2000.0f);
    EXPECT_NEAR (cutoffHzFromPosition (position), 2000.0f, 0.05f);
    // With resonance 0 the Q is 0.7071 (checked below), so the low-pass is 3.01 dB down at its
    // cutoff.
    EXPECT_NEAR (toDb (measuredGain (filter, position, 2000.0, 48000.0)), -3.01, 0.05);
    EXPECT_NEAR (toDb (measuredGain (filter, position, 200.0, 48000.0)), 0.0, 0.05);
    // 16 kHz is three octaves above 2 kHz; a second-order low-pass falls about 12 dB per octave,
    // so it must be at least 35 dB down.
    EXPECT_LT (toDb (measuredGain (filter, position, 16000.0, 48000.0)), -35.0);
}

TEST (CarrierFilter, ResonanceLawAndPassSelection)
{
    CarrierFilter filter;
    filter.prepare (44100.0, 256);

    filter.setResonance (0.0f);
    // Resonance 0 gives the Butterworth Q of 1 / sqrt (2).
    EXPECT_NEAR (filter.getStage().getQ(), 0.7071f, 1e-4f);
    filter.setResonance (CarrierFilter::resonanceScale);
    EXPECT_NEAR (filter.getStage().getQ(), 4.4446f, 1e-3f);

    // "FilterPass" 1 with "FilterRes" 0.5.
    filter.setResonance (0.5f * CarrierFilter::resonanceScale);
    filter.setType (CarrierFilter::typeForPass (1.0f));
    EXPECT_EQ (filter.getStage().getType(), ModulatedBiquad::bandPass);
    EXPECT_NEAR (filter.getStage().getQ(), 1.7728f, 1e-3f);

    // A bare ModulatedBiquad at resonance 1 reaches Q 20; the carrier filter's full resonance is
    // resonanceScale, which gives the lower Q above.
    ModulatedBiquad full;
    full.setResonance (1.0f);
    EXPECT_NEAR (full.getQ(), 20.0f, 1e-3f);

    // By this table, values below 1 and NaN give type 2, 1 up to below 2 gives 3, and 2 and above
    // give 4.
    const std::pair<float, int> passes[] = { { -3.0f, 2 }, { 0.0f, 2 }, { 0.9f, 2 }, { 1.0f, 3 },
                                             { 2.0f, 4 }, { 7.0f, 4 }, { 1e30f, 4 }, { std::nanf (""), 2 } };
    for (auto [value, type] : passes)
        EXPECT_EQ (CarrierFilter::typeForPass (value), type) << value;
}

TEST (CarrierFilter, PositionsOutsideTheRangeAreHeldAtItsEnds)
{
    const int n = 64;
    Noise noise;
    std::vector<float> input ((size_t) n);
    for (auto& x : input) x = noise.next();

    // Each run filters the same noise with one position in the first half of the block and another
    // in the second, so both ends and the jump between them are covered.
    auto run = [&] (float first, float second, std::vector<float>& cutoffs)
    {
        CarrierFilter filter;
        filter.prepare (48000.0, n);
        filter.setType (ModulatedBiquad::highPass);
        auto left = input, right = input;
        float* channels[] = { left.data(), right.data() };
        cutoffs.assign ((size_t) n, first);
        std::fill (cutoffs.begin() + n / 2, cutoffs.end(), second);
        filter.process (0, n, channels, cutoffs.data());
        return left;
    };

    std::vector<float> outsideCutoffs, insideCutoffs;
    auto outside = run (1.3f, -0.2f, outsideCutoffs);
    auto inside = run (1.0f, 0.0f, insideCutoffs);

    // Equal outputs show that 1.3 acts as 1.0 and -0.2 as 0.0.
    EXPECT_EQ (outside, inside);
    // Equal cutoff arrays afterwards show that process writes the clamped positions back into the
    // array it was given.
    EXPECT_EQ (outsideCutoffs, insideCutoffs);
}

TEST (CarrierFilter, ChangingTheTypeStartsFromSilenceAndResonanceKeepsTheState)
{
    const int n = 256;
    std::vector<float> cutoffs ((size_t) n, 0.3f);

    // Returns the RMS of the filter's ringing into silence after a 500 Hz sine, with an optional
    // type or resonance change in between.
    auto tail = [&] (bool changeType, bool changeResonance)
    {
        CarrierFilter filter;
        filter.prepare (48000.0, n);
        filter.setType (ModulatedBiquad::lowPass);
        auto left = sine (500.0, 48000.0, n), right = left;
        float* channels[] = { left.data(), right.data() };
        filter.process (0, n, channels, cutoffs.data());

        if (changeType) filter.setType (ModulatedBiquad::highPass);
        if (changeResonance) filter.setResonance (0.3f);

        std::vector<float> silence ((size_t) n, 0.0f), silenceR ((size_t) n, 0.0f);
        float* quiet[] = { silence.data(), silenceR.data() };
        filter.process (0, n, quiet, cutoffs.data());
        return rms (silence.data(), 0, n);
    };

    // A type change must leave exactly zero output, so the state is cleared; a resonance change,
    // or no change, keeps the state ringing.
    EXPECT_EQ (tail (true, false), 0.0);
    EXPECT_GT (tail (false, true), 1e-4);
    EXPECT_GT (tail (false, false), 1e-4);
}

TEST (ModulatedBiquad, PreparingAtANewRateRebuildsTheTable)
{
    ModulatedBiquad stage;
    stage.prepare (48000.0, 128);
    EXPECT_EQ (stage.getTableSampleRate(), 48000.0);

    // The same position must sit at the same frequency at both rates: a low-pass at 1 kHz.
    const float position = cutoffPositionFromHz (1000.0f);
    // The stage is prepared again at each new rate without being rebuilt, so the table must follow
    // the rate for this position to stay at 1 kHz.
    for (double rate : { 96000.0, 22050.0 })
    {
        stage.prepare (rate, 128);
        EXPECT_EQ (stage.getTableSampleRate(), rate);
        stage.setResonance (0.0f);

        const int n = (int) rate;
        auto left = sine (1000.0, rate, n);
        std::vector<float> cutoffs ((size_t) n, position);
        // A null right channel filters the left one alone.
        stage.process (left.data(), nullptr, cutoffs.data(), 0, n);
        EXPECT_NEAR (toDb (toneAmplitude (left.data(), n / 2, n, 1000.0, rate)), -3.01, 0.05) << rate;
    }
}

TEST (ModulatedBiquad, StaysStableAndBoundedAtEveryRateAndPosition)
{
    for (double rate : { 22050.0, 32000.0, 48000.0, 96000.0 })
        for (int type : { ModulatedBiquad::lowPass, ModulatedBiquad::bandPass, ModulatedBiquad::highPass })
            for (float position : { 0.0f, 0.5f, 0.9f, 1.0f })
            {
                ModulatedBiquad stage;
                stage.prepare (rate, 512);
                stage.setType (type);
                stage.setResonance (1.0f);

                // Half a second of noise, then three of silence: the ringing must die away.
                const int n = (int) rate / 2;
                const int total = n * 7;
                Noise noise;
                std::vector<float> left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
                for (int i = 0; i < n; ++i) left[(size_t) i] = right[(size_t) i] = noise.next();
                std::vector<float> cutoffs (left.size(), position);

                stage.process (left.data(), right.data(), cutoffs.data(), 0, total);

                float peak = 0.0f;
                for (auto x : left) peak = std::max (peak, std::abs (x));
                EXPECT_TRUE (std::isfinite (peak));
                EXPECT_LT (peak, 100.0f) << rate << " type " << type << " position " << position;
                // The last eighth of a second must be 60 dB below the RMS of the noise part.
                EXPECT_LT (rms (left.data(), total - n / 4, total), 1e-3 * rms (left.data(), 0, n))
                    << rate << " type " << type << " position " << position;
            }
}

TEST (ModulatedBiquad, AFastSweepAtFullResonanceStaysBounded)
{
    for (double rate : { 22050.0, 48000.0, 96000.0 })
        for (int type : { ModulatedBiquad::lowPass, ModulatedBiquad::bandPass, ModulatedBiquad::highPass })
        {
            ModulatedBiquad stage;
            stage.prepare (rate, 512);
            stage.setType (type);
            stage.setResonance (1.0f);

            const int n = (int) rate;
            Noise noise;
            std::vector<float> left ((size_t) n), cutoffs ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = noise.next();
                // A 200 Hz triangle over the whole range, then jumps between the ends every
                // seven samples.
                const double p = std::fmod (i * 200.0 / rate, 1.0);
                // The first half sweeps a 200 Hz triangle from 0 to 1 and back; the second half
                // toggles between positions 0 and 1 every seven samples.
                cutoffs[(size_t) i] = i < n / 2 ? (float) (p < 0.5 ? 2 * p : 2 - 2 * p) : (float) ((i / 7) & 1);
            }

            stage.process (left.data(), nullptr, cutoffs.data(), 0, n);

            float peak = 0.0f;
            for (auto x : left) peak = std::max (peak, std::abs (x));
            EXPECT_TRUE (std::isfinite (peak));
            // At full resonance only boundedness and finiteness are checked, not ringing.
            EXPECT_LT (peak, 1000.0f) << rate << " type " << type;
        }
}

TEST (CarrierFilter, ASquareLfoOnTheCutoffDoesNotRingLouderThanASteadyFilter)
{
    // The engine's LFO adds up to 0.5 to the cutoff: a square LFO jumps between 20 Hz and
    // about 8 kHz. The jumps may ring a little, never tens of decibels above a steady filter.
    const double rate = 48000.0;
    const int n = (int) rate;

    for (int type : { ModulatedBiquad::lowPass, ModulatedBiquad::bandPass, ModulatedBiquad::highPass })
        for (int period : { 150, 600, 2000 })
        {
            auto peakWith = [&] (bool square)
            {
                CarrierFilter filter;
                filter.prepare (rate, 512);
                filter.setResonance (CarrierFilter::resonanceScale);
                filter.setType (type);

                Noise noise;
                std::vector<float> left ((size_t) n), right ((size_t) n), cutoffs ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = right[(size_t) i] = noise.next();
                    // The square version toggles between 0 and 0.5 every period samples; the
                    // steady one holds 0.5.
                    cutoffs[(size_t) i] = square ? 0.5f * (float) ((i / period) & 1) : 0.5f;
                }

                float* channels[] = { left.data(), right.data() };
                filter.process (0, n, channels, cutoffs.data());

                float peak = 0.0f;
                for (auto x : left) peak = std::max (peak, std::abs (x));
                return peak;
            };

            // Three times the steady peak is about 9.5 dB, the bound on extra ringing from the
            // jumps.
            EXPECT_LT (peakWith (true), 3.0f * peakWith (false)) << "type " << type << " period " << period;
        }
}

TEST (ModulatedBiquad, SurvivesExtremeAndNonFiniteInput)
{
    ModulatedBiquad stage;
    stage.prepare (48000.0, 512);
    stage.setResonance (1.0f);
    const int n = 512;
    std::vector<float> cutoffs ((size_t) n, 0.5f);

    // Full-scale DC of ±1e5 at full resonance must give finite output.
    for (float level : { 1e5f, -1e5f })
    {
        std::vector<float> block ((size_t) n, level);
        stage.process (block.data(), nullptr, cutoffs.data(), 0, n);
        for (auto x : block) ASSERT_TRUE (std::isfinite (x));
    }

    // One NaN sample spoils its own block, not the ones after it.
    std::vector<float> block ((size_t) n, 0.1f);
    // The block holding the NaN is not checked; only the next block is.
    block[10] = std::nanf ("");
    stage.process (block.data(), nullptr, cutoffs.data(), 0, n);

    std::vector<float> cutoffNaN ((size_t) n, std::nanf (""));
    block.assign ((size_t) n, 0.1f);
    // The next block has finite input but NaN cutoffs at every sample and must still come out
    // finite, so neither the earlier NaN nor NaN positions may stay in the state.
    stage.process (block.data(), nullptr, cutoffNaN.data(), 0, n);
    for (auto x : block) ASSERT_TRUE (std::isfinite (x));
}

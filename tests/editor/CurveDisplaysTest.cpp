/*
 * Checks the compressor, EQ and readout displays against the same maths the audio modules use. A
 * FakeRackHost holds the parameters and meter values. An FxDisplayBinder links them to a widget
 * built through Made at a fixed size. The tests then drive the widget by setting parameters,
 * calling timerCallback, or sending mouse events directly. Results are read through the widget's
 * getters, geometry helpers and component snapshots.
 */
#include "RackTestSupport.h"

#include "editor/CompressorCurveWidget.h"
#include "editor/EqCurveWidget.h"
#include "engine/ParamIndex.h"
#include "fx/CompressorGain.h"
#include "fx/EqBandDesign.h"

#include <cmath>

namespace
{

struct EqFixture
{
    // The hidden set must be in place before the widget is made, because binding happens at
    // construction and a hidden parameter gets no binding.
    explicit EqFixture (std::set<int> hidden = {})
    {
        host.hiddenParameters = std::move (hidden);
        eq = std::make_unique<Made<EqCurveWidget>> (binder, "eq_curve", 260, 140);
    }

    EqCurveWidget& display() { return *eq->display; }
    juce::RangedAudioParameter& parameter (int index) { return host.parameter (index); }

    FakeRackHost host;
    FxDisplayBinder binder { host };
    std::unique_ptr<Made<EqCurveWidget>> eq;
};
} // namespace

TEST (CompressorCurve, TheStaticCurveIsTheModulesGainComputerAndTheUnityLineAtRatioOne)
{
    FakeRackHost host;
    FxDisplayBinder binder (host);
    Made<CompressorCurveWidget> curve (binder, "compressor_curve", 220, 68);
    auto& display = *curve.display;
    EXPECT_FLOAT_EQ (display.getThresholdDb(), -20.0f);
    EXPECT_FLOAT_EQ (display.getRatio(), 4.0f);
    EXPECT_TRUE (display.isCompressorEnabled());

    for (float v = -60.0f; v <= 6.0f; v += 6.0f)
    {
        // The expected curve feeds the gain computer a detector level derived from the input, not
        // the input itself. For example, at v = 0 we get g = 1 and a detector level of
        // 20·log10(1.08) ≈ 0.67 dB. The output is the input plus the gain computer's result for
        // that level.
        const auto g = std::pow (10.0f, v * 0.05f);
        const auto detector = 20.0f * std::log10 (g * (1.0f + 0.08f * g));
        EXPECT_FLOAT_EQ (display.staticOutputDb (v), v + compressorGainDb (detector, -20.0f, 4.0f, 6.0f)) << v;
    }

    // A 0 dB input sits 20 dB above the -20 dB threshold, so at 4:1 it must come out far below
    // -12.
    EXPECT_LT (display.staticOutputDb (0.0f), -12.0f);
    // Thirty dB under the threshold, the curve gives back the input almost unchanged.
    EXPECT_NEAR (display.staticOutputDb (-50.0f), -50.0f, 0.01f);

    // With ratio 1 the gain computer adds nothing, so every input maps onto itself within 1e-4.
    setReal (host.parameter (ParamIndex::compressorRatio), 1.0f);
    EXPECT_FLOAT_EQ (display.getRatio(), 1.0f);

    for (float v = -60.0f; v <= 6.0f; v += 0.5f)
        EXPECT_NEAR (display.staticOutputDb (v), v, 1.0e-4f) << v;

    // Drawn on the unity line: the curve's colour where the line crosses -30 dB.
    const auto image = display.createComponentSnapshot (display.getLocalBounds());
    // Reddish with little blue here means the curve's stroke, not a background or grid colour,
    // covers the diagonal.
    const auto onLine = image.getPixelAt ((int) display.xForInput (-30.0f), (int) display.yForOutput (-30.0f));
    EXPECT_GT (onLine.getRed(), 0x80);
    EXPECT_LT (onLine.getBlue(), 0x50);
}

TEST (CompressorCurve, TheTrailKeepsTheLast24PointsClampedAndEmptiesWithoutACompressor)
{
    FakeRackHost host ("Compressor");
    FxDisplayBinder binder (host);
    Made<CompressorCurveWidget> curve (binder, "compressor_curve", 220, 68);
    auto& display = *curve.display;

    // Each tick appends one point with input -50 + i and output input - 2. After 30 ticks a
    // 24-slot ring has wrapped once.
    for (int i = 0; i < 30; ++i)
    {
        host.compressorLevelDb = -50.0f + (float) i;
        host.compressorGainDb = -2.0f;
        display.timerCallback();
    }

    EXPECT_EQ (display.getTrailCount(), 24);
    // 30 writes modulo 24 leaves the write index at 6. Slots 0..5 were overwritten by ticks
    // 24..29, while slot 6 still holds tick 6.
    EXPECT_EQ (display.getTrailWrite(), 6);
    // Tick 29 gives input -50 + 29 = -21 and output -21 - 2 = -23.
    EXPECT_FLOAT_EQ (display.getTrailEntry (5).inputDb, -21.0f); // the newest
    EXPECT_FLOAT_EQ (display.getTrailEntry (5).outputDb, -23.0f);
    // Slot 6 was last written by tick 6: -50 + 6 = -44.
    EXPECT_FLOAT_EQ (display.getTrailEntry (6).inputDb, -44.0f); // the oldest kept

    host.compressorLevelDb = 10.0f;
    host.compressorGainDb = -100.0f;
    display.timerCallback();
    // This tick lands in slot 6, the oldest. Input 10 is clamped to 6, and the output 10 - 100 =
    // -90 is clamped to -60.
    EXPECT_FLOAT_EQ (display.getTrailEntry (6).inputDb, 6.0f);
    EXPECT_FLOAT_EQ (display.getTrailEntry (6).outputDb, -60.0f);

    // The compressor leaves the chain: the trail empties once, then nothing repaints.
    display.setVisible (true);
    // Visible, so that repaint requests reach the counter installed here.
    auto& repaints = countRepaints (display);
    host.chain.clear();
    display.timerCallback();
    EXPECT_EQ (display.getTrailCount(), 0);
    EXPECT_EQ (display.getTrailWrite(), 0);
    // Emptying the trail asks for exactly one repaint. The next tick with still no compressor asks
    // for none.
    EXPECT_EQ (repaints.total(), 1);
    display.timerCallback();
    EXPECT_EQ (repaints.total(), 1);

    host.chain.add ("Compressor");
    display.timerCallback();
    // Once the compressor is back, the trail restarts from empty with one point.
    EXPECT_EQ (display.getTrailCount(), 1);
}

TEST (EqCurve, FlatBandsGiveAFlatLineAndRatesBelow40kHzAreDrawnAt48)
{
    EqFixture f;
    auto& eq = f.display();

    // Default band settings give 0 dB everywhere on the response.
    for (const auto level : eq.computeEqLevels())
        EXPECT_NEAR (level, 0.0, 1.0e-9);

    setReal (f.parameter (ParamIndex::eqB1Gain), 12.0f);
    setReal (f.parameter (ParamIndex::eqHsFreq), 12000.0f);
    setReal (f.parameter (ParamIndex::eqHsGain), -9.0f);
    setReal (f.parameter (ParamIndex::eqLsGain), 30.0f); // held at +18

    struct Rate
    {
        double source, drawn;
    };

    // 44.1 kHz and 96 kHz are drawn at their own rate. 32 kHz is below 40 kHz and 0 is not a
    // usable rate, so both are drawn at 48 kHz.
    for (const auto rate : { Rate { 44100.0, 44100.0 }, Rate { 32000.0, 48000.0 }, Rate { 96000.0, 96000.0 }, Rate { 0.0, 48000.0 } })
    {
        eq.sampleRateSource = [&] { return rate.source; };
        EXPECT_EQ (eq.responseSampleRate(), rate.drawn);
        const auto levels = eq.computeEqLevels();

        for (int j = 0; j < EqCurveWidget::responsePoints; j += 15)
        {
            // Points are spaced logarithmically from 20 Hz at j = 0 to 20 kHz at j = 255, sampled
            // every 15th point.
            const auto f0 = 20.0 * std::pow (1000.0, j / 255.0);
            double total = 1.0;

            for (int b = 0; b < 4; ++b)
            {
                // Each band owns three consecutive parameters starting at its frequency. Band 0 is
                // the low shelf, band 3 the high shelf, and bands 1 and 2 are peaks.
                const int first = ParamIndex::eqLsFreq + 3 * b;
                const int kind = b == 0 ? eqLowShelf : b == 3 ? eqHighShelf : eqPeak;
                total *= eqBandMagnitude (designEqBand (kind, realOf (f.parameter (first)), realOf (f.parameter (first + 1)),
                                                        realOf (f.parameter (first + 2)), rate.drawn),
                                          f0, rate.drawn);
            }

            // The product of the four band magnitudes, in dB and clamped to ±18, must match the
            // widget's level at that point.
            EXPECT_NEAR (levels[(size_t) j], juce::jlimit (-18.0, 18.0, 20.0 * std::log10 (total)), 1.0e-3) << rate.source << " Hz, " << f0;
        }
    }

    // With no rate source at all, the response falls back to 48 kHz.
    eq.sampleRateSource = nullptr;
    EXPECT_EQ (eq.responseSampleRate(), 48000.0);

    // The response path spans the plot and stays inside it.
    const auto bounds = eq.computeEqResponse().getBounds();
    // In a 260 × 140 widget the path runs from x = 30 to x = 255 and stays between y = 5 and y =
    // 127.
    EXPECT_FLOAT_EQ (bounds.getX(), 30.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 255.0f);
    EXPECT_GE (bounds.getY(), 5.0f);
    EXPECT_LE (bounds.getBottom(), 127.0f);
}

TEST (EqCurve, HandlesArePickedWithin12PxAndTheLaterBandWinsATie)
{
    {
        EqFixture f;
        auto& eq = f.display();
        // Giving band 2 band 1's frequency, with both gains at 0, puts their handles on the same
        // pixel.
        setReal (f.parameter (ParamIndex::eqB2Freq), realOf (f.parameter (ParamIndex::eqB1Freq)));
        const auto p = eq.handlePosition (1);
        ASSERT_EQ (eq.handlePosition (2), p);
        EXPECT_FLOAT_EQ (p.y, 66.0f); // 0 dB, the plot's middle

        EXPECT_EQ (eq.bandAt (p), 2);
        // The pick radius is inclusive: 78 is 66 + 12. A diagonal offset of (8, 8) is about 11.3
        // px away and still picks. 78.1 misses.
        EXPECT_EQ (eq.bandAt ({ p.x, 78.0f }), 2); // exactly 12 px
        EXPECT_EQ (eq.bandAt ({ p.x + 8.0f, p.y + 8.0f }), 2);
        EXPECT_EQ (eq.bandAt ({ p.x, 78.1f }), -1);
        EXPECT_EQ (eq.bandAt (eq.handlePosition (0)), 0);
        // An offset of (-5, 5) is about 7.1 px from band 3's handle, inside the radius.
        EXPECT_EQ (eq.bandAt (eq.handlePosition (3) + juce::Point<float> (-5.0f, 5.0f)), 3);
    }

    // A band without its frequency parameter has no handle.
    EqFixture f ({ ParamIndex::eqB2Freq });
    setReal (f.parameter (ParamIndex::eqB2Freq), realOf (f.parameter (ParamIndex::eqB1Freq)));
    // With band 2's frequency hidden, only band 1 is left at the shared spot.
    EXPECT_EQ (f.display().bandAt (f.display().handlePosition (1)), 1);
}

TEST (EqCurve, ALeftDragMovesFrequencyAndGainARightDragScalesQByEPer90Px)
{
    EqFixture f;
    auto& eq = f.display();

    {
        GestureRecorder frequency (f.parameter (ParamIndex::eqLsFreq)), gain (f.parameter (ParamIndex::eqLsGain));
        const auto down = eq.handlePosition (0).toInt();
        eq.mouseDown (mouseEventAt (eq, down));
        EXPECT_EQ (eq.getDragBand(), 0);
        const juce::Point<int> to (5000, (int) eq.yForGain (6.0));
        eq.mouseDrag (dragEventAt (eq, down, to));
        // The mouse runs far past the right edge, yet the frequency stops at the low shelf's 2000
        // Hz limit.
        EXPECT_FLOAT_EQ (realOf (f.parameter (ParamIndex::eqLsFreq)), 2000.0f); // the shelf's limit, though the mouse goes on
        EXPECT_NEAR (realOf (f.parameter (ParamIndex::eqLsGain)), 6.0f, 18.0f / 61.0f);
        eq.mouseUp (dragEventAt (eq, down, to));
        // Each parameter sees exactly one gesture with a single value change, and releasing ends
        // the drag.
        EXPECT_EQ (frequency.summary(), "begin value end");
        EXPECT_EQ (gain.summary(), "begin value end");
        EXPECT_EQ (eq.getDragBand(), -1);
    }

    struct QCase
    {
        int band, qIndex, up;
        float expected;
    };

    // 90 px up multiplies Q by e: 1.1 · e ≈ 2.99. 90 px down divides it: 1.1 / e ≈ 0.405. Larger
    // moves stop at each band kind's limit: 8 for a peak, 2.5 for the low shelf and 0.3 for the
    // high shelf.
    for (const auto& c : { QCase { 1, ParamIndex::eqB1Q, 90, 1.1f * std::exp (1.0f) }, QCase { 1, ParamIndex::eqB1Q, -90, 1.1f / std::exp (1.0f) },
                           QCase { 1, ParamIndex::eqB1Q, 1000, 8.0f }, QCase { 0, ParamIndex::eqLsQ, 1000, 2.5f },
                           QCase { 3, ParamIndex::eqHsQ, -1000, 0.3f } })
    {
        // The same fixture serves every case, so the Q values are reset before each one.
        setReal (f.parameter (ParamIndex::eqB1Q), 1.1f);
        setReal (f.parameter (ParamIndex::eqLsQ), 0.85f);
        setReal (f.parameter (ParamIndex::eqHsQ), 0.85f);
        const int frequencyIndex = ParamIndex::eqLsFreq + 3 * c.band;
        GestureRecorder q (f.parameter (c.qIndex)), frequency (f.parameter (frequencyIndex));

        const auto down = eq.handlePosition (c.band).toInt();
        eq.mouseDown (mouseEventAt (eq, down, true));
        // The drag also moves 40 px sideways, to show that a right-button drag ignores horizontal
        // motion.
        eq.mouseDrag (dragEventAt (eq, down, down + juce::Point<int> (40, -c.up), true));
        eq.mouseUp (dragEventAt (eq, down, down + juce::Point<int> (40, -c.up), true));

        EXPECT_NEAR (realOf (f.parameter (c.qIndex)), c.expected, 1.0e-3f) << c.band << ", " << c.up;
        EXPECT_EQ (q.summary(), "begin value end");
        EXPECT_TRUE (frequency.events.isEmpty()); // a Q drag leaves the frequency alone
    }
}

TEST (EqCurve, TheReadoutShowsTheHoveredBandsValues)
{
    struct Case
    {
        float frequency, gain, q;
        const char* text;
    };

    // Below 1 kHz the readout shows whole hertz, so 999.9 reads 999. From 1 kHz up it shows kHz
    // with two decimals. A gain of -0.0 prints as +0.0.
    for (const auto& c : { Case { 999.9f, 0.0f, 1.0f, "999 Hz   +0.0 dB   Q 1.00" }, Case { 1000.0f, -0.0f, 1.0f, "1.00 kHz   +0.0 dB   Q 1.00" },
                           Case { 12500.0f, -3.5f, 0.3f, "12.50 kHz   -3.5 dB   Q 0.30" }, Case { 20.0f, 18.0f, 8.0f, "20 Hz   +18.0 dB   Q 8.00" } })
        EXPECT_EQ (EqCurveWidget::readoutText (c.frequency, c.gain, c.q), c.text);

    EqFixture f;
    auto& eq = f.display();
    // This is where the readout text is drawn. More than 40 pixels changing there after hovering
    // shows that text appeared.
    const auto readoutBox = juce::Rectangle<int> (40, 12, 100, 8);
    const auto before = eq.createComponentSnapshot (eq.getLocalBounds());

    eq.mouseMove (mouseEventAt (eq, eq.handlePosition (3).toInt()));
    EXPECT_EQ (eq.getHoverBand(), 3);
    const auto hovered = eq.createComponentSnapshot (eq.getLocalBounds());
    int changed = 0;

    for (int y = readoutBox.getY(); y < readoutBox.getBottom(); ++y)
        for (int x = readoutBox.getX(); x < readoutBox.getRight(); ++x)
            changed += hovered.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (changed, 40);

    // Leaving the widget clears the hover band.
    eq.mouseExit (mouseEventAt (eq, { 0, 0 }));
    EXPECT_EQ (eq.getHoverBand(), -1);
}

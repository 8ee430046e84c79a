#include "SequenceEditorTestSupport.h"

#include "engine/LevelBytes.h"
#include "sequence_editor/LevelBrush.h"
#include "sequence_editor/SequenceEdits.h"
#include "sequence_editor/SequenceRuler.h"
#include "sequence_editor/SequenceViewGeometry.h"
#include "sequence_editor/SpectrumColourMap.h"

#include <limits>
#include <thread>

using namespace seqtest;

namespace
{
double loudestFrameDb (const Sequence& s)
{
    double loudest = 0.0;

    for (int f = 0; f < s.frames; ++f)
        loudest = std::max (loudest, SequenceEdits::frameLevel (s, f));

    return 20.0 * std::log10 (loudest);
}

std::vector<juce::String> labelsOf (const std::vector<SequenceRuler::Mark>& marks)
{
    std::vector<juce::String> labels;

    for (const auto& m : marks)
        if (m.label.isNotEmpty())
            labels.push_back (m.label);

    return labels;
}
} // namespace

TEST (SequenceEdits, SecondsAndFrameRatesReadAsTheInfoLineShowsThem)
{
    EXPECT_EQ (SequenceEdits::formatSeconds (0.25), "0.25 s");
    EXPECT_EQ (SequenceEdits::formatSeconds (9.994), "9.99 s");
    EXPECT_EQ (SequenceEdits::formatSeconds (12.5), "12.5 s");
    EXPECT_EQ (SequenceEdits::formatSeconds (1200.0), "1200.0 s");

    EXPECT_EQ (SequenceEdits::framesPerSecond (12.5f), 80);
    EXPECT_EQ (SequenceEdits::framesPerSecond (3.0f), 333);

    // A bank may carry any positive period: the count stays a finite int.
    EXPECT_EQ (SequenceEdits::framesPerSecond (std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ (SequenceEdits::framesPerSecond (std::numeric_limits<float>::denorm_min()), 1000000000);
    EXPECT_EQ (SequenceEdits::formatSeconds (std::numeric_limits<double>::infinity()), "-- s");
}

TEST (SequenceEdits, ReverseMirrorsFramesAndRanges)
{
    auto s = makeSequence (10, 4);
    s.trimStart = 2;
    s.trimEnd = 9;
    s.loopStart = 3;
    s.loopEnd = 5;
    s.beats = 2.0f;
    s.flags = 1 | (2 << 1);
    s.loopMode = 2;
    const auto before = s;

    SequenceEdits::reverse (s);

    for (int f = 0; f < 10; ++f)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (s.levelAt (f, k), before.levelAt (9 - f, k));

    EXPECT_EQ (s.trimStart, 1);
    EXPECT_EQ (s.trimEnd, 8);
    EXPECT_EQ (s.loopStart, 5);
    EXPECT_EQ (s.loopEnd, 7);
    EXPECT_EQ (s.beats, 2.0f);
    EXPECT_EQ (s.flags, before.flags);
    EXPECT_EQ (s.loopMode, 2);

    SequenceEdits::reverse (s);
    EXPECT_EQ (s, before);
}

TEST (SequenceEdits, NormalisePutsTheLoudestFrameAtMinus18Db)
{
    struct Case
    {
        const char* what;
        std::uint8_t loud, quiet;
    };

    for (const auto& c : { Case { "quiet", 100, 40 }, Case { "loud", 250, 200 }, Case { "with silence", 120, 0 } })
    {
        SCOPED_TRACE (c.what);
        auto s = uniformSequence (6, c.quiet, 9);
        std::fill_n (s.levels.begin() + 9 * 2, 9, c.loud); // frame 2 is the loudest

        ASSERT_TRUE (SequenceEdits::normaliseLevel (s));
        EXPECT_NEAR (loudestFrameDb (s), -18.0, 0.25); // within half a 0.5 dB step

        // Every byte moved by one shift; silence stays silent.
        const int shift = (int) s.levelAt (2, 0) - c.loud;
        EXPECT_EQ ((int) s.levelAt (0, 0), c.quiet == 0 ? 0 : c.quiet + shift);
    }

    // Already there: unchanged. Silent: nothing happens at all.
    auto there = uniformSequence (3, 100, 9);
    ASSERT_TRUE (SequenceEdits::normaliseLevel (there));
    const auto normalised = there;
    ASSERT_TRUE (SequenceEdits::normaliseLevel (there));
    EXPECT_EQ (there, normalised);

    auto silent = uniformSequence (3, 0, 9);
    EXPECT_FALSE (SequenceEdits::normaliseLevel (silent));
    EXPECT_EQ (silent, uniformSequence (3, 0, 9));

    // A shift downwards never turns a quiet byte into silence.
    auto wide = uniformSequence (2, 1, 9);
    wide.levels[0] = 255;
    ASSERT_TRUE (SequenceEdits::normaliseLevel (wide));
    EXPECT_EQ (wide.levels[1], 1);
}

TEST (SequenceEdits, LengthIdsCodeBeatsAsPowersOfTwo)
{
    struct Case
    {
        float beats;
        int id;
    };

    const float inf = std::numeric_limits<float>::infinity();

    for (const auto& c : { Case { 0.0f, 1 }, Case { -3.0f, 1 }, Case { 1.0f, 2 }, Case { 2.0f, 3 }, Case { 3.0f, 4 },
                           Case { 4.0f, 4 }, Case { 32.0f, 7 }, Case { 64.0f, 8 }, Case { inf, 66 },
                           Case { std::numeric_limits<float>::denorm_min(), -62 } })
    {
        SCOPED_TRACE (c.beats);
        EXPECT_EQ (SequenceEdits::lengthIdForBeats (c.beats), c.id);
    }

    EXPECT_EQ (SequenceEdits::lengthIdForBeats (std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ (SequenceEdits::beatsForLengthId (1), 0.0f);
    EXPECT_EQ (SequenceEdits::beatsForLengthId (2), 1.0f);
    EXPECT_EQ (SequenceEdits::beatsForLengthId (7), 32.0f);

    // Measure ids: the sync region plus 1; region 3 plays and shows as the clip.
    EXPECT_EQ (SequenceEdits::measureIdForFlags (0), 1);
    EXPECT_EQ (SequenceEdits::measureIdForFlags (1 | (1 << 1)), 2);
    EXPECT_EQ (SequenceEdits::measureIdForFlags (2 << 1), 3);
    EXPECT_EQ (SequenceEdits::measureIdForFlags (3 << 1), 1);
    EXPECT_EQ (SequenceEdits::flagsWithMeasureId (1 | (3 << 1), 3), 1 | (2 << 1));
}

TEST (SequenceEdits, BrushRaisesLowersAndLeavesBinZeroAndSilenceAlone)
{
    // 4 frames of 65 bins at 100 Hz; the brush centred on frame 1 at 1 kHz (bin 10).
    auto s = uniformSequence (4, 100, 65);
    s.binSpacing = 100.0f;
    std::fill_n (s.levels.begin() + 65 * 1, 65, 0); // frame 1 silent

    LevelBrush dab;
    dab.centreFrame = 1.0;
    dab.centreOctave = std::log2 (1000.0);
    dab.radiusFrames = 1.0;

    // Raising: silence starts from byte 1, the centre gains the full 3 steps.
    auto raised = s;
    EXPECT_GT (dab.apply (raised), 0);
    EXPECT_EQ (raised.levelAt (1, 10), 1 + 3);
    EXPECT_EQ (raised.levelAt (0, 10), 100); // a whole radius away: no effect
    EXPECT_EQ (raised.levelAt (1, 0), 0);    // bin 0 is never painted

    // Lowering: silence stays silent (even where the step rounds to nothing), others drop.
    dab.lower = true;
    auto lowered = s;
    dab.apply (lowered);

    for (int k = 0; k < 65; ++k)
        ASSERT_EQ (lowered.levelAt (1, k), 0) << k;

    auto loud = uniformSequence (4, 100, 65);
    loud.binSpacing = 100.0f;
    dab.apply (loud);
    EXPECT_EQ (loud.levelAt (1, 10), 100 - 3);
    EXPECT_EQ (loud.levelAt (1, 0), 100);

    // Far outside the sequence, or at a wild position: nothing, and no out-of-range access.
    dab.centreFrame = 1.0e300;
    EXPECT_EQ (dab.apply (loud), 0);
    dab.centreFrame = -1.0e300;
    EXPECT_EQ (dab.apply (loud), 0);
}

TEST (SequenceEdits, VisibleRangesStayAtLeastEightFramesAndInside)
{
    struct Case
    {
        double start, end, total, wantStart, wantEnd;
    };

    for (const auto& c : { Case { 0, 100, 100, 0, 100 }, Case { 10, 12, 100, 10, 18 }, Case { 95, 99, 100, 92, 100 },
                           Case { -30, 20, 100, 0, 50 }, Case { -50, 500, 100, 0, 100 }, Case { 2, 3, 5, 0, 5 },
                           Case { 0, 1, 1, 0, 1 } })
    {
        const auto [start, end] = SequenceViewGeometry::clampRange (c.start, c.end, c.total);
        EXPECT_DOUBLE_EQ (start, c.wantStart) << c.start << ".." << c.end << " of " << c.total;
        EXPECT_DOUBLE_EQ (end, c.wantEnd) << c.start << ".." << c.end << " of " << c.total;
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto [start, end] = SequenceViewGeometry::clampRange (nan, nan, 100);
    EXPECT_EQ (start, 0.0);
    EXPECT_EQ (end, 8.0);
}

TEST (SequenceEdits, HandlesAreFoundWithinSixPixelsAndATiePicksTheTrimStart)
{
    auto s = makeSequence (100);
    s.trimStart = 10;
    s.trimEnd = 11;  // 10 pixels apart at 10 pixels a frame
    s.loopStart = 10;
    s.loopEnd = 11;

    SequenceViewGeometry geo;
    geo.width = 1000;
    geo.height = 200; // ruler from y 172 to 188
    geo.visibleStart = 0;
    geo.visibleEnd = 100;

    struct Case
    {
        float x, y;
        int hit;
    };

    for (const auto& c : { Case { 94, 180, 1 }, Case { 93, 180, 0 }, Case { 105, 180, 1 }, Case { 106, 180, 2 },
                           Case { 116, 180, 2 }, Case { 117, 180, 0 }, Case { 105, 100, 0 }, Case { 94, 8, 3 },
                           Case { 106, 8, 3 }, Case { 107, 8, 4 }, Case { 116, 8, 4 }, Case { 117, 8, 0 },
                           Case { 50, 8, 0 } })
        EXPECT_EQ (geo.hitTest (&s, { c.x, c.y }), c.hit) << c.x << ", " << c.y;

    // The loop body lies strictly between its ends.
    s.loopEnd = 40;
    EXPECT_EQ (geo.hitTest (&s, { 200, 8 }), 5);
    EXPECT_EQ (geo.hitTest (nullptr, { 100, 180 }), 0);
}

TEST (SequenceEdits, RulerLabelsSecondsAndBarsAndBeats)
{
    // 80 frames a second.
    auto s = makeSequence (800, 2);

    // 4 s visible: half-second steps, labelled with one decimal.
    EXPECT_EQ (labelsOf (SequenceRuler::marks (s, 0, 320)),
               (std::vector<juce::String> { "0.0s", "0.5s", "1.0s", "1.5s", "2.0s", "2.5s", "3.0s", "3.5s", "4.0s" }));

    // 10 s visible: whole seconds, no decimals.
    const auto seconds = labelsOf (SequenceRuler::marks (s, 0, 800));
    ASSERT_GE (seconds.size(), 3u);
    EXPECT_EQ (seconds[1], "1s");
    EXPECT_EQ (seconds[2], "2s");

    // 8 beats over the trim [0, 800): 100 frames a beat; at a 0.5-beat step every whole beat
    // is labelled, bar.beat.
    s.beats = 8.0f;
    const auto beats = SequenceRuler::marks (s, 0, 800);
    EXPECT_EQ (labelsOf (beats), (std::vector<juce::String> { "1.1", "1.2", "1.3", "1.4", "2.1", "2.2", "2.3", "2.4", "3.1" }));
    EXPECT_EQ (beats[0].tickLength, 7);  // a bar starts
    EXPECT_EQ (beats[1].tickLength, 4);  // half a beat

    // At a quarter-beat step only bar starts carry labels.
    s.beats = 32.0f;
    EXPECT_EQ (labelsOf (SequenceRuler::marks (s, 0, 100)), (std::vector<juce::String> { "1.1", "2.1" }));
}

TEST (SequenceEdits, SecondsRulerLabelsShowEveryStepExactly)
{
    // 80 frames a second. Each step's labels carry as many decimals as the step needs, and
    // no more: a quarter second is 0.25s, not 0.2s.
    const struct
    {
        double visibleFrames;
        std::vector<juce::String> labels;
    } cases[] = {
        { 8, { "0.00s", "0.01s", "0.02s", "0.03s", "0.04s", "0.05s", "0.06s", "0.07s", "0.08s", "0.09s", "0.10s" } },
        { 40, { "0.00s", "0.05s", "0.10s", "0.15s", "0.20s", "0.25s", "0.30s", "0.35s", "0.40s", "0.45s", "0.50s" } },
        { 80, { "0.0s", "0.1s", "0.2s", "0.3s", "0.4s", "0.5s", "0.6s", "0.7s", "0.8s", "0.9s", "1.0s" } },
        { 160, { "0.00s", "0.25s", "0.50s", "0.75s", "1.00s", "1.25s", "1.50s", "1.75s", "2.00s" } },
        { 240, { "0.00s", "0.25s", "0.50s", "0.75s", "1.00s", "1.25s", "1.50s", "1.75s", "2.00s", "2.25s", "2.50s",
                 "2.75s", "3.00s" } },
        { 320, { "0.0s", "0.5s", "1.0s", "1.5s", "2.0s", "2.5s", "3.0s", "3.5s", "4.0s" } },
        { 800, { "0s", "1s", "2s", "3s", "4s", "5s", "6s", "7s", "8s", "9s", "10s" } },
    };

    const auto s = makeSequence (800, 2);

    for (const auto& c : cases)
        EXPECT_EQ (labelsOf (SequenceRuler::marks (s, 0, c.visibleFrames)), c.labels) << c.visibleFrames << " frames";
}

TEST (SequenceEdits, RulerStaysBoundedForTwentyMinutesAndEndlessBeats)
{
    // A 20-minute import seen whole (built in memory: two bins a frame).
    auto s = makeSequence (96000, 2);
    const auto whole = SequenceRuler::marks (s, 0, 96000);
    EXPECT_GE (whole.size(), 5u);
    EXPECT_LE (whole.size(), 13u);

    for (const auto& m : whole)
        EXPECT_TRUE (m.label.endsWith ("s")) << m.label;

    // A length of infinitely many beats: a beat of no frames. The seconds ruler serves.
    s.beats = std::numeric_limits<float>::infinity();
    EXPECT_EQ (s.framesPerBeat(), 0.0);
    const auto endless = SequenceRuler::marks (s, 0, 96000);
    EXPECT_EQ (labelsOf (endless), labelsOf (whole));

    // A beat a millionth of a frame long, or a frame lasting for ever: bounded either way.
    s.beats = 1.0e11f;
    EXPECT_LE (SequenceRuler::marks (s, 0, 96000).size(), (size_t) SequenceRuler::maxMarks);
    s.beats = 0.0f;
    s.framePeriod = std::numeric_limits<float>::infinity();
    EXPECT_TRUE (SequenceRuler::marks (s, 0, 96000).empty());
    s.framePeriod = 3.0e38f;
    EXPECT_LE (SequenceRuler::marks (s, 0, 96000).size(), (size_t) SequenceRuler::maxMarks);
}

TEST (SequenceEdits, TheColourMapIsBuiltOnceFromDarkToPale)
{
    const auto& map = spectrumColourMap();
    EXPECT_EQ (map[0].getNativeARGB(), 0xff000004u);
    EXPECT_EQ (map[255].getNativeARGB(), 0xfffcffa4u);
    EXPECT_EQ (juce::Colour (map[(size_t) (0.5 * 255 + 0.5)]).getPerceivedBrightness() > 0.2f, true);
    const auto rebuilt = buildSpectrumColourMap();

    for (size_t i = 0; i < map.size(); ++i)
        ASSERT_EQ (map[i].getNativeARGB(), rebuilt[i].getNativeARGB()) << i;

    // Asked for from several threads at once, every thread gets the one table.
    std::vector<const SpectrumColours*> seen (4, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &spectrumColourMap(); });

    for (auto& t : threads)
        t.join();

    for (auto* p : seen)
        EXPECT_EQ (p, &map);
}

TEST (SequenceEdits, BinPositionsStayInRangeForAnyBinSpacing)
{
    auto s = makeSequence (1, 16);

    for (float spacing : { 1.0e-30f, 1.0f, 93.75f, 3.0e38f, std::numeric_limits<float>::infinity() })
    {
        s.binSpacing = spacing;

        for (double hz : { 0.0, 60.0, 20000.0, 1.0e300 })
        {
            const auto b = BinPosition::of (hz, s);
            EXPECT_GE (b.lower, 0);
            EXPECT_LE (b.lower, 14);
            EXPECT_GE (b.weight, 0.0f);
            EXPECT_LE (b.weight, 1.0f);
        }
    }
}

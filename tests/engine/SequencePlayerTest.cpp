#include "data/Sequence.h"
#include "engine/LevelBytes.h"
#include "engine/ModulatorAnalyzer.h"
#include "support/BarkAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double advance = 0.37; // frames per hop: never lands exactly on a frame within 100 hops

// Frame f holds byte 100 + 10 f in every bin, so the decoded power tells the frame.
Sequence makeSequence (int frames, int trimStart, int trimEnd, int loopStart, int loopEnd, int loopMode,
                       bool stepped = false)
{
    Sequence s;
    s.frames = frames;
    s.bins = 64;
    s.binSpacing = 400.0f;
    s.framePeriod = (float) (128.0 * 1000.0 / rate / advance);
    s.flags = stepped ? Sequence::steppedFlag : 0;
    s.trimStart = trimStart;
    s.trimEnd = trimEnd;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.loopMode = loopMode;

    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < s.bins; ++k)
            s.levels.push_back ((uint8_t) std::min (255, 100 + 10 * f));

    return s;
}

struct Player
{
    ModulatorAnalyzer a;
    std::vector<double> positions;

    Player (const Sequence& s, int trigger)
    {
        a.prepare (rate, 512);
        a.setSource (1);
        a.setTriggerMode (trigger);
        a.setSequence (&s);
    }

    // Runs hops, one block each, and records the play position after each.
    void hops (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            a.processBlock (nullptr, nullptr, a.getHopLength());
            positions.push_back (a.hasSequenceEnded() ? -1.0 : a.getSequencePosition());
        }
    }
};
} // namespace

TEST (SequencePlayer, FreeRunningWrapsOverTheTrimRangeForever)
{
    const auto s = makeSequence (10, 2, 8, 4, 6, 0);
    Player p (s, 0);
    p.hops (60);

    for (int h = 1; h <= 60; ++h)
        ASSERT_NEAR (p.positions[(size_t) h - 1], 2.0 + std::fmod (h * advance, 6.0), 1.0e-6) << h;

    p.a.latchSequencePosition(); // no latch in free mode
    EXPECT_FALSE (p.a.isSequenceLatched());
    p.hops (5);
    EXPECT_FALSE (p.a.hasSequenceEnded());
}

TEST (SequencePlayer, TriggerModesByLoopModeAndKeys)
{
    // Trim [2, 8), loop [4, 6) or [4, 7); `releaseAt` is the hop after which the last key goes
    // up (0: held throughout). `expect` gives the position after each of the listed hops,
    // -1 for ended.
    struct Case
    {
        const char* name;
        int trigger, loopMode, loopEnd, releaseAt;
        std::vector<std::pair<int, double>> expect;
    };

    const Case cases[] = {
        { "note, once: plays the trim range and ends", 1, 0, 6, 0,
          { { 1, 2.37 }, { 10, 5.7 }, { 15, 7.0 }, { 16, 7.0 }, { 17, -1 }, { 30, -1 } } },
        { "note, loop, held: runs into the loop and cycles", 1, 1, 6, 0,
          { { 5, 3.85 }, { 6, 4.22 }, { 11, 4.07 }, { 12, 4.44 }, { 40, 4.0 + std::fmod (2.0 + 40 * advance - 4.0, 2.0) } } },
        { "note, loop, released: straight on from the latch to the end", 1, 1, 6, 11,
          { { 11, 4.07 }, { 12, 4.44 }, { 18, 4.07 + 7 * advance }, { 21, 7.0 }, { 22, -1 } } },
        { "retrigger, ping-pong, held: folds inside the loop", 2, 2, 7, 0,
          { { 5, 3.85 }, { 6, 4.22 }, { 10, 5.7 }, { 11, 6.0 - 0.07 }, { 13, 6.0 - 0.81 } } },
        { "note, once, released early: ends at the trim end as well", 1, 0, 6, 3,
          { { 3, 3.11 }, { 4, 3.48 }, { 15, 7.0 }, { 16, 7.0 }, { 17, -1 } } },
    };

    for (const auto& c : cases)
    {
        const auto s = makeSequence (10, 2, 8, 4, c.loopEnd, c.loopMode);
        Player p (s, c.trigger);
        p.a.restartSequence(); // the first note

        if (c.releaseAt > 0)
        {
            p.hops (c.releaseAt);
            p.a.latchSequencePosition();
            EXPECT_TRUE (p.a.isSequenceLatched()) << c.name;
        }

        p.hops (50 - c.releaseAt);

        for (auto [hop, position] : c.expect)
            EXPECT_NEAR (p.positions[(size_t) hop - 1], position, 1.0e-6) << c.name << ", hop " << hop;
    }
}

TEST (SequencePlayer, EndedSequenceSilencesAndRestartClearsIt)
{
    const BarkAnalyzer bark;
    const auto s = makeSequence (10, 0, 4, 0, 4, 0);
    Player p (s, 1);
    p.a.setAnalyzer (bark.entry, bark.responses);
    p.a.restartSequence();
    p.hops (11);
    EXPECT_TRUE (p.a.hasSequenceEnded());
    EXPECT_FLOAT_EQ (p.a.getPlayFraction(), 0.4f); // trim end / frames
    EXPECT_EQ (p.a.getPowerSpectrum()[10], 0.0f);
    EXPECT_FALSE (p.a.hasTriggeredSequenceEnded()); // the bands are still releasing

    p.hops (2000);
    EXPECT_TRUE (p.a.hasTriggeredSequenceEnded());

    p.a.setTriggerMode (0); // free mode never reports an end
    EXPECT_FALSE (p.a.hasTriggeredSequenceEnded());
    p.a.setTriggerMode (1);

    p.a.restartSequence();
    EXPECT_FALSE (p.a.hasSequenceEnded());
    p.positions.clear();
    p.hops (1);
    EXPECT_NEAR (p.positions[0], advance, 1.0e-6);
}

TEST (SequencePlayer, PingPongOverAOneFrameLoopStaysOnItsStart)
{
    const auto s = makeSequence (10, 0, 10, 5, 6, 2);
    Player p (s, 2);
    p.hops (40);

    for (int h = 1; h <= 40; ++h)
        ASSERT_NEAR (p.positions[(size_t) h - 1], std::min (h * advance, 5.0), 1.0e-6) << h;
}

TEST (SequencePlayer, DecodesStepsAndInterpolatesFrames)
{
    const auto& powers = levelBytePowers();

    for (bool stepped : { false, true })
    {
        const auto s = makeSequence (10, 0, 10, 0, 10, 1, stepped);
        Player p (s, 0);
        p.hops (1); // position 0.37

        const float expected = stepped ? powers[100] : powers[100] + (powers[110] - powers[100]) * 0.37f;
        EXPECT_NEAR (p.a.getPowerSpectrum()[20], expected, expected * 1.0e-5f) << stepped;
        // The gate compares with the decoded level: sqrt (sum of powers / 6).
        double sum = 0.0;

        for (int k = 0; k < p.a.getNumBins(); ++k)
            sum += p.a.getPowerSpectrum()[k];

        EXPECT_NEAR (p.a.getGateLevel(), std::sqrt (sum / 6.0), 1.0e-9);
    }
}

TEST (SequencePlayer, BinMapCoversOnlyTheSequenceBins)
{
    // Two bins 1000 Hz apart: FFT bins up to 1000 Hz interpolate, those beyond are silent.
    Sequence s = makeSequence (4, 0, 4, 0, 4, 1);
    s.bins = 2;
    s.binSpacing = 1000.0f;
    s.levels.assign (8, 0);

    for (int f = 0; f < 4; ++f)
    {
        s.levels[(size_t) f * 2] = 200;
        s.levels[(size_t) f * 2 + 1] = 220;
    }

    Player p (s, 0);
    p.hops (1);
    const auto& powers = levelBytePowers();
    const float* power = p.a.getPowerSpectrum(); // FFT bins 46.875 Hz apart

    EXPECT_NEAR (power[0], powers[200], powers[200] * 1.0e-5f);
    EXPECT_NEAR (power[10], powers[200] + (powers[220] - powers[200]) * 0.46875f, powers[220] * 1.0e-5f);
    EXPECT_NEAR (power[22], powers[220], powers[220] * 1.0e-5f); // 1031 Hz: maps to bin 1 = (0, 1)
    EXPECT_EQ (power[43], 0.0f); // 2015 Hz: beyond the top bin
    EXPECT_EQ (power[512], 0.0f);
}

TEST (SequencePlayer, HostLockFollowsTheHostPosition)
{
    // 16 frames over 4 beats: 4 frames per beat; trigger 0, sync on, transport running.
    auto s = makeSequence (16, 0, 16, 4, 12, 1);
    s.beats = 4.0f;
    Player p (s, 0);
    p.a.setSync (true);

    const struct { double ppq; double expected; } cases[] = {
        { 0.0, 0.0 },   // at host position 0: the trim start
        { 1.5, 6.0 },
        { 3.75, 7.0 },  // frame 15 lies past the loop end: 4 + (11 mod 8)
        { 5.0, 4.0 },   // frame 20: 4 + (16 mod 8)
    };

    for (auto c : cases)
    {
        // The hop runs at the last sample of the block: the position is the host's at that sample.
        const double atHop = c.ppq - 120.0 / 60.0 * (p.a.getHopLength() - 1) / rate;
        p.a.setTransport (120.0, atHop, true);
        p.hops (1);
        EXPECT_NEAR (p.a.getSequencePosition(), c.expected, 1.0e-6) << c.ppq;
    }

    // The loop as sync region with ping-pong: 8 loop frames over 4 beats.
    s.flags = 2 << 1;
    s.loopMode = 2;
    // At beat 5, x = 10 loop frames: past the turn at 7, folded back to 4 from the loop start.
    p.a.setTransport (120.0, 5.0 - 2.0 * 127 / rate, true);
    p.hops (1);
    EXPECT_NEAR (p.a.getSequencePosition(), 8.0, 1.0e-6);

    // Stopped, the sequence follows the tempo without locking to the host.
    p.a.setTransport (120.0, 100.0, false);
    const double before = p.a.getSequencePosition();
    p.hops (1);
    EXPECT_NE (p.a.getSequencePosition(), before);
}

TEST (SequencePlayer, LatchOutsideTheTrimRangeStaysInsideTheSequence)
{
    // Latched near the end of a long sequence, then handed a short one: the latch is kept
    // (as setSequence leaves it) but the next frames must stay inside the new trim range.
    auto longSequence = makeSequence (40, 0, 40, 0, 40, 1);
    Player p (longSequence, 1);
    p.a.restartSequence();
    p.hops (80); // about frame 29.6
    p.a.latchSequencePosition();

    const auto shortSequence = makeSequence (6, 1, 5, 1, 5, 1);
    p.a.setSequence (&shortSequence);
    p.positions.clear();
    p.hops (3);

    for (auto position : p.positions)
        if (position >= 0.0)
        {
            EXPECT_GE (position, 1.0);
            EXPECT_LE (position, 4.0);
        }

    // A latch taken inside a short loop holds an accumulator far ahead of the position; a
    // new binding restarts the accumulator, so the latched position would read below the trim
    // start and the next frame index would go negative.
    auto looping = makeSequence (10, 0, 10, 0, 2, 1);
    Player q (looping, 1);
    q.a.restartSequence();
    q.hops (20); // accumulator 7.4, position 1.4
    q.a.latchSequencePosition();
    q.a.setSequence (&looping);
    q.positions.clear();
    q.hops (2);
    EXPECT_EQ (q.positions[0], 0.0);

    const auto& powers = levelBytePowers();
    EXPECT_NEAR (q.a.getPowerSpectrum()[5], powers[100], powers[100] * 1.0e-5f); // frame 0
}

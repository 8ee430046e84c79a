#include "FxTestSignals.h"

#include "engine/ParamIndex.h"
#include "fx/EchoModule.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace fxtest;

namespace
{
constexpr double rate = 48000.0;

struct EchoSettings
{
    float wet = 1.0f, feedback = 0.0f, freeLeft = 0.25f, freeRight = 0.25f;
    // Linked, the side set last (the right) would play on both: tests of two times unlink them.
    bool linked = true, sync = false, pingPong = false, filter = false;
    float syncLeft = 5, syncRight = 5;
};

std::unique_ptr<EchoModule> makeEcho (const EchoSettings& s, double sampleRate = rate)
{
    auto echo = std::make_unique<EchoModule>();
    echo->prepare (sampleRate, 512);
    echo->setParameter (ParamIndex::echoLinked, s.linked ? 1.0f : 0.0f);
    echo->setParameter (ParamIndex::echoWetDry, s.wet);
    echo->setParameter (ParamIndex::echoFeedback, s.feedback);
    echo->setParameter (ParamIndex::echoFreeL, s.freeLeft);
    echo->setParameter (ParamIndex::echoFreeR, s.freeRight);
    echo->setParameter (ParamIndex::echoSyncL, s.syncLeft);
    echo->setParameter (ParamIndex::echoSyncR, s.syncRight);
    echo->setParameter (ParamIndex::echoTempoSync, s.sync ? 1.0f : 0.0f);
    echo->setParameter (ParamIndex::echoPingPong, s.pingPong ? 1.0f : 0.0f);
    echo->setParameter (ParamIndex::echoFilterEnable, s.filter ? 1.0f : 0.0f);
    return echo;
}

// One second of silence lets the 200 ms delay-time smoothing settle on the targets.
void preRoll (EchoModule& echo, double bpm = 120.0)
{
    Stereo silence ((int) rate);
    run (echo, silence, 512, bpm);
}

// The energy of an echo around a position (linear interpolation may spread it over two samples).
double echoAt (const std::vector<float>& x, int position)
{
    double sum = 0;

    for (int i = position - 3; i <= position + 3; ++i)
        sum += x[(size_t) i];

    return sum;
}

int largestAfter (const std::vector<float>& x, int from)
{
    int best = from;

    for (int i = from; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;

    return best;
}
} // namespace

TEST (EchoModule, FreeTimeEchoArrivesOnTime)
{
    // After the glide has settled, the echo lands on the sample of the set time, long times
    // included (a glide computed in float would stall short of them).
    struct Case { double sampleRate; float seconds; };

    for (auto c : { Case { 48000, 0.25f }, Case { 48000, 5.0f }, Case { 96000, 4.5f }, Case { 44100, 1.2345f } })
    {
        EchoSettings settings;
        settings.freeLeft = settings.freeRight = c.seconds;
        auto echo = makeEcho (settings, c.sampleRate);
        Stereo silence ((int) c.sampleRate * 2);
        run (*echo, silence);

        const int expected = (int) std::lround (c.seconds * c.sampleRate);
        auto s = impulse (expected + 1000, 0.01f);
        run (*echo, s);

        EXPECT_NEAR (largestAfter (s.left, 1), expected, 2) << c.seconds << " s at " << c.sampleRate;
        EXPECT_NEAR (largestAfter (s.right, 1), expected, 2) << c.seconds << " s at " << c.sampleRate;
        EXPECT_NEAR (echoAt (s.left, expected), 0.01, 1.0e-5) << c.seconds << " s at " << c.sampleRate;
    }
}

TEST (EchoModule, SynchronisedTargets)
{
    // Quarter notes at the tempo, halved until they fit into 5 s; a tempo that is not positive
    // counts as 120 bpm.
    struct Case { double bpm; float choice; double expectedSeconds; };
    const Case cases[] = {
        { 120, 9, 2.0 },  { 120, 5, 0.375 }, { 90, 5, 0.5 },   { 120, 0, 0.03125 },
        { 40, 9, 3.0 },   { 30, 9, 4.0 },    { 20, 9, 3.0 },   { 24, 9, 5.0 },
        { 0, 9, 2.0 },    { -60, 5, 0.375 }, { std::numeric_limits<double>::quiet_NaN(), 9, 2.0 },
    };

    for (auto& c : cases)
    {
        EchoSettings settings;
        settings.linked = false;
        settings.sync = true;
        settings.syncLeft = c.choice;
        settings.syncRight = 3; // ratio 1: a quarter note
        auto echo = makeEcho (settings);

        Stereo s (64, 0.5f);
        run (*echo, s, 64, c.bpm);

        EXPECT_NEAR (echo->getCore().getTargetTime (0), c.expectedSeconds, 1.0e-6) << c.bpm << " bpm, choice " << c.choice;
        EXPECT_TRUE (allFinite (s)) << c.bpm;
    }
}

TEST (EchoModule, WhileLinkedTheTimeSetLastPlaysOnBothSides)
{
    // Measured as where an impulse's echo lands on each side, once the glide has settled. The
    // module starts with both free times at 0.25 s and both synced ones at choice 5 (0.375 s).
    struct Case
    {
        const char* name;
        bool sync;
        std::vector<std::pair<int, float>> sets;
        double leftSeconds, rightSeconds;
    };

    namespace P = ParamIndex;
    const Case cases[] = {
        { "left set", false, { { P::echoFreeL, 0.1f } }, 0.1, 0.1 },
        { "right set", false, { { P::echoFreeR, 0.15f } }, 0.15, 0.15 },
        { "right, then left", false, { { P::echoFreeR, 0.15f }, { P::echoFreeL, 0.1f } }, 0.1, 0.1 },
        { "left set to the time it has", false, { { P::echoFreeR, 0.15f }, { P::echoFreeL, 0.25f } }, 0.25, 0.25 },
        { "unlinked", false, { { P::echoLinked, 0.0f }, { P::echoFreeL, 0.1f }, { P::echoFreeR, 0.15f } }, 0.1, 0.15 },
        { "linked again: the left drives", false,
          { { P::echoLinked, 0.0f }, { P::echoFreeL, 0.1f }, { P::echoFreeR, 0.15f }, { P::echoLinked, 1.0f } }, 0.1, 0.1 },
        { "linked again, then right set", false,
          { { P::echoLinked, 0.0f }, { P::echoFreeL, 0.1f }, { P::echoLinked, 1.0f }, { P::echoFreeR, 0.15f } }, 0.15, 0.15 },
        { "linked anew leaves the side set last", false,
          { { P::echoFreeR, 0.15f }, { P::echoLinked, 1.0f } }, 0.15, 0.15 },
        { "synced, right set", true, { { P::echoSyncR, 4.0f } }, 0.25, 0.25 },
        { "synced, right then left", true, { { P::echoSyncR, 4.0f }, { P::echoSyncL, 3.0f } }, 0.125, 0.125 },
        { "synced, unlinked", true, { { P::echoLinked, 0.0f }, { P::echoSyncL, 3.0f }, { P::echoSyncR, 4.0f } }, 0.125, 0.25 },
        // Each pair has a side of its own: the free pair's right side leaves the synced pair's left.
        { "synced, left set before a free right", true, { { P::echoSyncL, 3.0f }, { P::echoFreeR, 0.15f } }, 0.125, 0.125 },
    };

    for (const auto& c : cases)
    {
        EchoSettings settings;
        settings.sync = c.sync;
        auto echo = makeEcho (settings);

        for (auto [index, value] : c.sets)
            echo->setParameter ((unsigned) index, value);

        preRoll (*echo);
        auto s = impulse (24000, 0.01f);
        run (*echo, s);

        EXPECT_NEAR (largestAfter (s.left, 1), c.leftSeconds * rate, 2) << c.name;
        EXPECT_NEAR (largestAfter (s.right, 1), c.rightSeconds * rate, 2) << c.name;
    }
}

TEST (EchoModule, EchoToEchoRatioFollowsFeedback)
{
    // 0.5 s echoes: the pass gain is 0.001^(0.5 / decay time), decay 0.5 s, 3.1623 s and 20 s.
    struct Case { float feedback; double ratio; };

    for (auto c : { Case { 0.0f, 0.0010 }, Case { 0.5f, 0.3355 }, Case { 0.75f, 0.8414 } })
    {
        EchoSettings settings;
        settings.feedback = c.feedback;
        settings.freeLeft = settings.freeRight = 0.5f;
        auto echo = makeEcho (settings);
        preRoll (*echo);

        auto s = impulse (48010, 0.01f);
        run (*echo, s);

        for (auto* channel : { &s.left, &s.right })
            EXPECT_NEAR (echoAt (*channel, 48000) / echoAt (*channel, 24000), c.ratio, 1.0e-4) << c.feedback;
    }
}

TEST (EchoModule, PingPongAlternatesSides)
{
    // Input only on the left: it enters the left line, crosses to the right one left-delay
    // later and returns to the left one right-delay after that.
    EchoSettings settings;
    settings.linked = false;
    settings.pingPong = true;
    settings.feedback = 0.5f;
    settings.freeLeft = 0.1f;   // 4800 samples
    settings.freeRight = 0.15f; // 7200 samples
    auto echo = makeEcho (settings);
    preRoll (*echo);

    Stereo s (30000);
    s.left[0] = 0.01f;
    run (*echo, s);

    auto arrivals = [] (const std::vector<float>& x)
    {
        std::vector<int> found;

        for (int i = 1; i < (int) x.size(); ++i)
            if (std::abs (x[(size_t) i]) > 1.0e-4f && (found.empty() || i - found.back() > 10))
                found.push_back (i);

        return found;
    };

    const auto left = arrivals (s.left), right = arrivals (s.right);
    const std::vector<int> expectedLeft { 4800, 16800, 28800 }, expectedRight { 12000, 24000 };

    ASSERT_EQ (left.size(), expectedLeft.size());
    ASSERT_EQ (right.size(), expectedRight.size());

    for (size_t k = 0; k < left.size(); ++k)
        EXPECT_NEAR (left[k], expectedLeft[k], 2);

    for (size_t k = 0; k < right.size(); ++k)
        EXPECT_NEAR (right[k], expectedRight[k], 2);
}

TEST (EchoModule, DucksFullyWhileTheInputIsAtFullScale)
{
    // Wet 0.75 gives a ducking amount of 1: while the input holds full scale no echo is heard;
    // once it stops the echoes come back.
    EchoSettings settings;
    settings.wet = 0.75f;
    settings.freeLeft = settings.freeRight = 0.1f;
    auto echo = makeEcho (settings);
    preRoll (*echo);

    Stereo loud (24000, 1.0f);
    run (*echo, loud);

    for (int i = 4800; i < 24000; ++i)
        ASSERT_NEAR (loud.left[(size_t) i], 1.0f, 1.0e-6f) << i;

    Stereo after (24000);
    run (*echo, after);
    EXPECT_GT (peak (after.left), 0.3f);
}

TEST (EchoModule, WetZeroLeavesTheDrySignalUntouched)
{
    EchoSettings settings;
    settings.wet = 0.0f;
    settings.feedback = 0.9f;
    auto echo = makeEcho (settings);

    auto s = noise (48000, 0.8f);
    const auto input = s;
    run (*echo, s);

    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (s.right, input.right);
}

TEST (EchoModule, FullFeedbackStaysBounded)
{
    for (bool pingPong : { false, true })
    {
        EchoSettings settings;
        settings.linked = false;
        settings.feedback = 1.0f;
        settings.pingPong = pingPong;
        settings.freeLeft = 0.05f;
        settings.freeRight = 0.07f;
        auto echo = makeEcho (settings);

        auto s = noise (48000, 1.0f);
        run (*echo, s);
        Stereo tail (48000 * 4);
        run (*echo, tail);

        EXPECT_TRUE (allFinite (s));
        EXPECT_TRUE (allFinite (tail));
        // The saturator keeps every line entry within about 1.006.
        EXPECT_LT (peak (tail.left), 1.01f) << pingPong;
        EXPECT_LT (peak (tail.right), 1.01f) << pingPong;
        EXPECT_GT (rms (tail.left, 48000 * 3), 0.01) << pingPong;
    }
}

TEST (EchoModule, SwitchingOnAgainStartsFromSilence)
{
    EchoSettings settings;
    settings.feedback = 0.9f;
    auto echo = makeEcho (settings);

    auto s = noise (24000, 0.5f);
    run (*echo, s);

    echo->setParameter (ParamIndex::echoEnable, 0.0f);
    EXPECT_FALSE (echo->isEnabled());
    echo->setParameter (ParamIndex::echoEnable, 1.0f);

    Stereo silence (48000 * 6);
    run (*echo, silence);
    EXPECT_EQ (peak (silence.left), 0.0f);
    EXPECT_EQ (peak (silence.right), 0.0f);

    // And it echoes again after that.
    auto again = impulse (24000, 0.01f);
    run (*echo, again);
    EXPECT_NEAR (echoAt (again.left, 12000), 0.01, 1.0e-5);
}

TEST (EchoModule, DelayShorterThanOneSampleReadsTheNewestEntry)
{
    // A free time of 0 (or half a sample) is read as one sample: the echo follows right after
    // the input instead of coming from the far end of the line.
    for (float seconds : { 0.0f, 0.5f / 48000.0f })
    {
        EchoSettings settings;
        settings.freeLeft = settings.freeRight = seconds;
        auto echo = makeEcho (settings);
        preRoll (*echo);

        auto s = impulse (4800, 0.01f);
        run (*echo, s);

        EXPECT_NEAR (s.left[1], 0.01f, 1.0e-4f) << seconds;
        EXPECT_TRUE (allFinite (s));
    }
}

TEST (EchoModule, NanBurstLeavesTheEchoWorking)
{
    EchoSettings settings;
    settings.wet = 0.8f;
    settings.feedback = 0.7f; // ducking in use, so the follower matters
    auto echo = makeEcho (settings);

    auto bad = noise (4800, 0.5f);

    for (int i = 100; i < 400; ++i)
        bad.left[(size_t) i] = std::numeric_limits<float>::quiet_NaN();

    bad.right[200] = std::numeric_limits<float>::infinity();
    run (*echo, bad);
    EXPECT_TRUE (allFinite (bad));

    // Let the burst's echoes die away, then an impulse echoes normally.
    settings.feedback = 0.0f;
    echo->setParameter (ParamIndex::echoFeedback, 0.0f);
    echo->setParameter (ParamIndex::echoWetDry, 1.0f);
    preRoll (*echo);

    auto s = impulse (24000, 0.01f);
    run (*echo, s);
    EXPECT_TRUE (allFinite (s));
    EXPECT_NEAR (echoAt (s.left, 12000), 0.01, 1.0e-5);
}

TEST (EchoModule, FilteredFeedbackAtLowSampleRates)
{
    // The default 20 kHz low-pass lies beyond Nyquist at 22.05 and 32 kHz; the echo must still
    // sound and stay bounded.
    for (double sampleRate : { 22050.0, 32000.0 })
    {
        EchoSettings settings;
        settings.filter = true;
        settings.feedback = 0.8f;
        auto echo = makeEcho (settings, sampleRate);
        echo->setParameter (ParamIndex::echoFeedbackLP, 20000.0f);
        echo->setParameter (ParamIndex::echoFeedbackHP, 20.0f);

        auto s = noise ((int) sampleRate * 2, 0.5f);
        run (*echo, s);

        EXPECT_TRUE (allFinite (s));
        EXPECT_LT (peak (s.left), 2.0f);
    }
}

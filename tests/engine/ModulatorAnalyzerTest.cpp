#include "engine/LevelBytes.h"
#include "engine/ModulatorAnalyzer.h"
#include "support/BarkAnalyzer.h"
#include "support/SignalMeasure.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

float toDb (float amplitude) { return 20.0f * std::log10 (std::max (amplitude, 1.0e-12f)); }

// Feeds tones (frequency, amplitude) to an analyser in blocks, with a running phase.
struct ToneFeeder
{
    double rate;
    std::vector<std::pair<double, float>> tones;
    double t = 0.0;
    std::vector<float> block {};

    void run (ModulatorAnalyzer& a, double seconds, int blockSize = 512)
    {
        block.resize ((size_t) blockSize);

        for (int done = 0; done < (int) (seconds * rate); done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                double x = 0.0;

                for (auto [f, amp] : tones)
                    x += amp * std::sin (2.0 * pi * f * (t + i) / rate);

                block[(size_t) i] = (float) x;
            }

            t += blockSize;
            a.processBlock (block.data(), block.data(), blockSize);
        }
    }
};

std::vector<float> bandLevels (const ModulatorAnalyzer& a)
{
    return { a.getBandLevels(), a.getBandLevels() + a.getNumBands() };
}

// One band of flat response: every bin weighted 1, so a flat power P reads sqrt(P).
AnalyzerEntry flatEntry()
{
    AnalyzerEntry e;
    e.name = "Flat";
    e.numBands = 1;
    return e;
}
} // namespace

TEST (ModulatorAnalyzer, GeometryBySampleRate)
{
    const struct { double rate; int fft, window, hop, bins; } cases[] = {
        { 44100, 1024, 512, 128, 513 },   { 48000, 1024, 512, 128, 513 },   { 66000, 1024, 512, 128, 513 },
        { 66001, 2048, 1024, 256, 1025 }, { 96000, 2048, 1024, 256, 1025 }, { 132000, 2048, 1024, 256, 1025 },
        { 192000, 4096, 2048, 512, 2049 },
    };

    ModulatorAnalyzer a;
    EXPECT_EQ (a.getFftSize(), 1024); // before the first prepare
    EXPECT_EQ (a.getHopLength(), 128);

    for (auto c : cases)
    {
        a.prepare (c.rate, 512);
        EXPECT_EQ (a.getFftSize(), c.fft) << c.rate;
        EXPECT_EQ (a.getWindowLength(), c.window) << c.rate;
        EXPECT_EQ (a.getHopLength(), c.hop) << c.rate;
        EXPECT_EQ (a.getNumBins(), c.bins) << c.rate;
        EXPECT_EQ (a.getRecordedFrameBins(), c.window / 2 + 1) << c.rate;
    }
}

TEST (ModulatorAnalyzer, BinCentredSineReadsItsPower)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ModulatorAnalyzer a;
        a.prepare (rate, 512);
        const int bin = 64;
        const float amplitude = 0.5f;
        ToneFeeder feeder { rate, { { bin * rate / a.getFftSize(), amplitude } } };
        feeder.run (a, 0.2);

        EXPECT_NEAR (a.getPowerSpectrum()[bin], amplitude * amplitude, 0.01f * amplitude * amplitude) << rate;
        EXPECT_LT (a.getPowerSpectrum()[bin + 8], 1.0e-4f * amplitude * amplitude) << rate; // well outside the main lobe
        EXPECT_NEAR (a.getInputLevel(), amplitude / std::sqrt (2.0f), 0.01f) << rate;
        EXPECT_NEAR (a.getInputPeak(), amplitude, 0.01f) << rate;
    }
}

TEST (ModulatorAnalyzer, BarkBandsFollowASweptSine)
{
    const BarkAnalyzer bark;
    ModulatorAnalyzer a;
    a.prepare (48000.0, 512);
    a.setAnalyzer (bark.entry, bark.responses);
    ASSERT_EQ (a.getNumBands(), 24);

    for (int b = 0; b < 24; ++b)
    {
        a.reset();
        ToneFeeder feeder { 48000.0, { { bark.centre (b), 0.5f } } };
        feeder.run (a, 0.25);
        const auto levels = bandLevels (a);
        const auto loudest = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());

        if (bark.centre (b) < 500.0f)
        {
            // The 512-sample window (main lobe +-190 Hz at 48 kHz) spans two or more of the
            // lowest bands: the tone still lands within a band of where it belongs.
            EXPECT_LE (std::abs (loudest - b), 1) << "band " << b;
            continue;
        }

        EXPECT_EQ (loudest, b) << "band " << b << " at " << bark.centre (b) << " Hz";

        // Around 600 Hz the bands are still narrower than the main lobe: a little under 6 dB.
        const float separation = bark.centre (b) < 650.0f ? 5.0f : 6.0f;

        for (int n : { b - 1, b + 1 })
            if (n >= 0 && n < 24)
            {
                EXPECT_GE (toDb (levels[(size_t) b]) - toDb (levels[(size_t) n]), separation)
                    << "band " << b << " neighbour " << n;
            }
    }
}

TEST (ModulatorAnalyzer, SilenceGivesZeroAndTheGateCutsBelowItsThreshold)
{
    const BarkAnalyzer bark;

    {
        ModulatorAnalyzer a;
        a.prepare (48000.0, 512);
        a.setAnalyzer (bark.entry, bark.responses);
        ToneFeeder silence { 48000.0, {} };
        silence.run (a, 0.2);

        for (auto level : bandLevels (a))
            EXPECT_EQ (level, 0.0f);
    }

    // Gate at -70 dB against sines of -60 and -80 dBFS.
    for (auto [dbfs, passes] : { std::pair { -60.0f, true }, { -80.0f, false } })
    {
        ModulatorAnalyzer a;
        a.prepare (48000.0, 512);
        a.setAnalyzer (bark.entry, bark.responses);
        a.setGateThreshold (std::pow (10.0f, -70.0f / 20.0f));
        ToneFeeder feeder { 48000.0, { { 1000.0, std::pow (10.0f, dbfs / 20.0f) } } };
        feeder.run (a, 0.2);
        const auto levels = bandLevels (a);
        EXPECT_EQ (*std::max_element (levels.begin(), levels.end()) > 0.0f, passes) << dbfs;
    }
}

TEST (ModulatorAnalyzer, AttackAndReleaseReachTheirTimeConstantWithinAHop)
{
    const auto entry = flatEntry();
    const std::vector<float> flat (1024, 1.0f);

    for (auto [attackMs, releaseMs] : { std::pair { 10.0f, 40.0f }, { 2.0f, 200.0f }, { 50.0f, 5.0f } })
    {
        ModulatorAnalyzer a;
        a.prepare (48000.0, 512);
        a.setAnalyzer (entry, flat);
        a.setEmphasis (0.0f);
        a.setAttackTime (attackMs);
        a.setReleaseTime (releaseMs);
        a.updateEnvelopeCoefficients();
        a.setGateLevel (1.0f);

        const double hopMs = a.getHopLength() * 1000.0 / 48000.0;
        auto hopsUntil = [&] (float power, auto reached)
        {
            std::fill (a.getPowerSpectrumForWriting(), a.getPowerSpectrumForWriting() + a.getNumBins(), power);

            for (int hop = 1; hop < 10000; ++hop)
            {
                a.analyseHop();

                if (reached (a.getBandLevels()[0]))
                    return hop;
            }

            return -1;
        };

        // A step of the band target from 0 to 1 and back.
        const int up = hopsUntil (1.0f, [] (float v) { return v >= 1.0f - std::exp (-1.0f); });
        EXPECT_NEAR (a.getRawBandLevels()[0], 1.0f, 1.0e-5f);
        EXPECT_NEAR (up * hopMs, attackMs, hopMs) << attackMs;

        for (int i = 0; i < 20000 && a.getBandLevels()[0] < 0.999999f; ++i)
            a.analyseHop();

        const int down = hopsUntil (0.0f, [] (float v) { return v <= std::exp (-1.0f); });
        EXPECT_NEAR (down * hopMs, releaseMs, hopMs) << releaseMs;
    }
}

TEST (ModulatorAnalyzer, FreezeHoldsLevelsBitIdentically)
{
    const BarkAnalyzer bark;
    ModulatorAnalyzer a;
    a.prepare (48000.0, 512);
    a.setAnalyzer (bark.entry, bark.responses);
    ToneFeeder first { 48000.0, { { 700.0, 0.3f }, { 3000.0, 0.1f } } };
    first.run (a, 0.3);

    a.setFreeze (true);
    const auto held = bandLevels (a);
    const std::vector<float> smoothedAtFreeze (a.getSmoothedSpectrum(), a.getSmoothedSpectrum() + a.getNumBins());

    ToneFeeder second { 48000.0, { { 5000.0, 0.8f } } };
    second.run (a, 0.3);
    const auto later = bandLevels (a);
    EXPECT_EQ (std::memcmp (held.data(), later.data(), held.size() * sizeof (float)), 0);

    // A snapshot taken while frozen reads the spectrum of the moment freeze turned on.
    const auto snapshot = a.captureSnapshot();
    ASSERT_TRUE (snapshot.isValid());

    for (int q = 0; q < snapshot.bins; ++q)
        ASSERT_EQ (snapshot.levels[(size_t) q], levelToByte (smoothedAtFreeze[(size_t) q * 2])) << q;

    a.setFreeze (false);
    second.run (a, 0.1);
    EXPECT_NE (std::memcmp (held.data(), bandLevels (a).data(), held.size() * sizeof (float)), 0);
}

TEST (ModulatorAnalyzer, SnapshotPlayedAsSequenceMatchesLiveBands)
{
    // Steady tones of whole cycles per window (even FFT bins), so every hop sees the same
    // spectrum; each sits inside one band.
    const BarkAnalyzer bark;
    ModulatorAnalyzer a;
    a.prepare (48000.0, 512);
    a.setAnalyzer (bark.entry, bark.responses);
    const std::pair<double, float> tones[] = { { 8 * 46.875, 0.2f }, { 24 * 46.875, 0.3f }, { 52 * 46.875, 0.1f },
                                               { 112 * 46.875, 0.05f }, { 194 * 46.875, 0.02f } };
    ToneFeeder feeder { 48000.0, { std::begin (tones), std::end (tones) } };
    feeder.run (a, 1.0);
    const auto live = bandLevels (a);

    const auto snapshot = a.captureSnapshot();
    ASSERT_TRUE (snapshot.isValid());
    EXPECT_EQ (snapshot.frames, 1);
    EXPECT_EQ (snapshot.bins, 257);
    EXPECT_FLOAT_EQ (snapshot.binSpacing, 48000.0f / 512.0f);
    EXPECT_FLOAT_EQ (snapshot.framePeriod, 12.5f);
    EXPECT_EQ (snapshot.flags, 1);
    EXPECT_EQ (snapshot.loopMode, 1);
    EXPECT_EQ (snapshot.trimEnd, 1);

    a.setSequence (&snapshot);
    a.setSource (1);
    ASSERT_TRUE (a.isSequenceSourceActive());
    ToneFeeder silence { 48000.0, {} };
    silence.run (a, 1.0);
    const auto played = bandLevels (a);

    for (auto [f, amplitude] : tones)
    {
        const auto band = (size_t) BarkAnalyzer::hzToBark (f);
        EXPECT_NEAR (toDb (played[band]), toDb (live[band]), 1.0f) << "band " << band << " (" << f << " Hz)";
    }
}

TEST (ModulatorAnalyzer, NonFiniteInputDoesNotPoisonTheAnalysis)
{
    const BarkAnalyzer bark;
    ModulatorAnalyzer a;
    a.prepare (48000.0, 512);
    a.setAnalyzer (bark.entry, bark.responses);
    a.setLowCut (true);

    std::vector<float> bad (512, 0.1f);
    bad[3] = std::numeric_limits<float>::quiet_NaN();
    bad[100] = std::numeric_limits<float>::infinity();
    bad[200] = -std::numeric_limits<float>::infinity();
    a.processBlock (bad.data(), bad.data(), 512);
    a.setInputGain (std::numeric_limits<float>::max()); // a finite sample times this overflows
    a.processBlock (bad.data(), nullptr, 512);
    a.setInputGain (1.0f);

    ToneFeeder tone { 48000.0, { { 1000.0, 0.5f } } };
    tone.run (a, 0.3);

    for (int k = 0; k < a.getNumBins(); ++k)
        ASSERT_TRUE (std::isfinite (a.getSmoothedSpectrum()[k])) << k;

    const auto levels = bandLevels (a);

    for (auto level : levels)
        ASSERT_TRUE (std::isfinite (level));

    EXPECT_GT (*std::max_element (levels.begin(), levels.end()), 0.01f);
    EXPECT_TRUE (std::isfinite (a.getInputLevel()));
}

TEST (ModulatorAnalyzer, ExtremeInputKeepsEverythingFinite)
{
    // Random audio, then +1e5, then -1e5, then random again, with every stage switched on.
    const BarkAnalyzer bark;
    ModulatorAnalyzer a;
    a.prepare (96000.0, 256);
    a.setAnalyzer (bark.entry, bark.responses);
    a.setLowCut (true);
    a.setEmphasis (12.0f);
    a.setInputGain (15.8f);
    juce::Random random (7);
    std::vector<float> block (256);

    for (int round = 0; round < 400; ++round)
    {
        for (auto& x : block)
            x = round < 100 || round >= 300 ? random.nextFloat() * 2.0f - 1.0f : (round < 200 ? 1.0e5f : -1.0e5f);

        a.processBlock (block.data(), block.data(), (int) block.size());

        for (int b = 0; b < a.getNumBands(); ++b)
            ASSERT_TRUE (std::isfinite (a.getBandLevels()[b])) << "round " << round << " band " << b;

        ASSERT_TRUE (std::isfinite (a.getInputLevel())) << round;
    }

    EXPECT_GT (a.getBandLevels()[12], 0.0f);
}

TEST (ModulatorAnalyzer, LowCutIsASecondOrderHighPassAtOneHundredHertz)
{
    // The power of a tone with the low cut on, against off, is |H(f)|^2 of a Butterworth
    // high-pass at 100 Hz. Below about 100 Hz the tone's mirror image overlaps it in the
    // 512-sample window and the filter's phase shifts their sum, so there only the depth of
    // the cut is checked.
    const struct { double hz, toleranceDb; } cases[] = { { 30.0, 4.0 }, { 100.0, 0.5 }, { 200.0, 0.3 }, { 400.0, 0.2 } };

    for (auto c : cases)
    {
        float powers[2] {};

        for (bool on : { false, true })
        {
            ModulatorAnalyzer a;
            a.prepare (48000.0, 512);
            a.setLowCut (on);
            ToneFeeder tone { 48000.0, { { c.hz, 0.5f } } };
            tone.run (a, 0.5);
            const int bin = std::max (1, (int) std::lround (c.hz / 46.875));
            powers[on ? 1 : 0] = a.getPowerSpectrum()[bin];
            EXPECT_NEAR (a.getInputPeak(), 0.5f, 0.01f); // the meters read the input before the low cut
        }

        const double r4 = std::pow (c.hz / 100.0, 4.0);
        EXPECT_NEAR (10.0 * std::log10 (powers[1] / powers[0]), 10.0 * std::log10 (r4 / (1.0 + r4)), c.toleranceDb) << c.hz;
    }
}

TEST (ModulatorAnalyzer, RecordingKeepsEverySecondBinUntilFull)
{
    ModulatorAnalyzer a;
    a.prepare (48000.0, 512);

    std::vector<uint8_t> tooSmall (100);
    EXPECT_FALSE (a.startRecording (tooSmall, 10));
    EXPECT_FALSE (a.isRecording());

    const BarkAnalyzer bark;
    a.setAnalyzer (bark.entry, bark.responses);
    EXPECT_EQ (a.hopsForSeconds (60.0), 22500);
    EXPECT_EQ (a.hopsForSeconds (0.0), 1);

    const int rowBytes = a.getRecordedFrameBins();
    std::vector<uint8_t> buffer ((size_t) rowBytes * 50, 0);
    EXPECT_TRUE (a.startRecording (buffer, 40)); // the frame limit caps the capacity
    EXPECT_EQ (buffer.size(), 100u);             // the storage of the refused start came back
    EXPECT_TRUE (a.isRecording());

    ToneFeeder tone { 48000.0, { { 64 * 46.875, 0.5f } } }; // FFT bin 64, recorded bin 32
    tone.run (a, 30 * 128 / 48000.0, 128);
    EXPECT_EQ (a.getFramesRecorded(), 30);
    tone.run (a, 20 * 128 / 48000.0, 128);
    EXPECT_EQ (a.getFramesRecorded(), 40);
    EXPECT_FALSE (a.isRecording()); // full: stopped by itself

    auto take = a.takeRecording();
    EXPECT_EQ (take.framesRecorded, 40);
    EXPECT_EQ (take.binsPerFrame, 257);
    EXPECT_NEAR (take.hopPeriodMs, 128000.0 / 48000.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (take.binSpacingHz, 93.75);
    EXPECT_EQ (a.getFramesRecorded(), 0);

    // Once the window is full of the tone, every row holds it at recorded bin 32 (-6 dB).
    const uint8_t* lastRow = take.bytes.data() + (size_t) 39 * 257;
    EXPECT_EQ (lastRow[32], levelToByte (0.25f));

    const auto sequence = buildRecordedSequence (take);
    EXPECT_EQ (sequence.frames, (int) std::floor (40 * take.hopPeriodMs / 12.5)); // 8
    EXPECT_EQ (sequence.bins, 257);
    EXPECT_FLOAT_EQ (sequence.framePeriod, 12.5f);
    EXPECT_EQ (sequence.loopMode, 0);
    EXPECT_EQ (sequence.trimEnd, sequence.frames);
    EXPECT_TRUE (sequence.isValid());
    EXPECT_NEAR ((int) sequence.levelAt (sequence.frames - 1, 32), (int) levelToByte (0.25f), 1);
}

TEST (ModulatorAnalyzer, APrepareAtAnotherRateEndsTheRecording)
{
    // The rows recorded so far belong to the rate they were recorded at: a prepare at another
    // rate ends the recording, whether it changes the row width or only the hop period and bin
    // spacing (44.1 and 48 kHz share a width, and so do 88.2 and 96 kHz), and the rows keep
    // the geometry they were recorded at. A prepare at the same rate records on.
    const struct { double from, to; bool ends; } cases[] = {
        { 48000.0, 96000.0, true },  { 96000.0, 48000.0, true },  { 48000.0, 192000.0, true },
        { 48000.0, 44100.0, true },  { 44100.0, 48000.0, true },  { 96000.0, 88200.0, true },
        { 88200.0, 96000.0, true },  { 48000.0, 48000.0, false }, { 44100.0, 44100.0, false },
    };

    const BarkAnalyzer bark;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " Hz to " + juce::String (c.to) + " Hz");
        ModulatorAnalyzer a;
        a.prepare (c.from, 512);
        a.setAnalyzer (bark.entry, bark.responses);

        const int rowBytes = a.getRecordedFrameBins();
        const double hopPeriodMs = a.getHopLength() * 1000.0 / c.from;
        const double binSpacing = c.from / a.getWindowLength();
        constexpr int capacity = 40;
        std::vector<uint8_t> buffer ((size_t) rowBytes * capacity, 0);
        ASSERT_TRUE (a.startRecording (buffer, capacity));

        // A tone at recorded bin 32.
        ToneFeeder before { c.from, { { 32 * binSpacing, 0.5f } } };
        before.run (a, 10 * a.getHopLength() / c.from, a.getHopLength());
        ASSERT_EQ (a.getFramesRecorded(), 10);

        // The host prepares again (as the processor does, with the analyzer built anew), then
        // plays on for more hops than the buffer has room for.
        a.prepare (c.to, 512);
        a.setAnalyzer (bark.entry, bark.responses);
        EXPECT_EQ (a.isRecording(), ! c.ends);
        ToneFeeder after { c.to, { { 32 * binSpacing, 0.5f } } };
        after.run (a, 2 * capacity * a.getHopLength() / c.to, a.getHopLength());
        EXPECT_FALSE (a.isRecording());

        const auto take = a.takeRecording();
        ASSERT_EQ (take.bytes.size(), (size_t) rowBytes * capacity); // the buffer it was given

        if (c.ends)
        {
            EXPECT_EQ (take.framesRecorded, 10);
            EXPECT_EQ (take.binsPerFrame, rowBytes);
            EXPECT_DOUBLE_EQ (take.hopPeriodMs, hopPeriodMs);
            EXPECT_DOUBLE_EQ (take.binSpacingHz, binSpacing);
        }
        else
        {
            // Recorded on until full, all of it at the one rate.
            EXPECT_EQ (take.framesRecorded, capacity);
            EXPECT_EQ (take.binsPerFrame, rowBytes);
            EXPECT_DOUBLE_EQ (take.hopPeriodMs, a.getHopLength() * 1000.0 / c.to);
            EXPECT_DOUBLE_EQ (take.binSpacingHz, c.to / a.getWindowLength());
        }

        // The last row before the change holds the tone where it was recorded (-6 dB).
        EXPECT_NEAR ((int) take.bytes[(size_t) 9 * (size_t) rowBytes + 32], (int) levelToByte (0.25f), 2);

        // A new recording at the new rate has the new width again.
        std::vector<uint8_t> next ((size_t) a.getRecordedFrameBins() * 4, 0);
        ASSERT_TRUE (a.startRecording (next, 4));
        after.run (a, 4 * a.getHopLength() / c.to, a.getHopLength());
        const auto second = a.takeRecording();
        EXPECT_EQ (second.framesRecorded, 4);
        EXPECT_EQ (second.binsPerFrame, a.getRecordedFrameBins());
        EXPECT_DOUBLE_EQ (second.binSpacingHz, c.to / a.getWindowLength());
    }
}

TEST (RecordingTake, FramesAverageTheirHopsOnTheGrid)
{
    RecordingTake take;
    take.binsPerFrame = 2;
    take.hopPeriodMs = 5.0; // 2.5 hops per frame
    take.binSpacingHz = 100.0;
    take.framesRecorded = 6;
    const auto& p = levelBytePowers();

    for (int h = 0; h < 6; ++h)
    {
        take.bytes.push_back ((uint8_t) (200 + 2 * h)); // hop h: 200, 202, ... (1 dB apart)
        take.bytes.push_back (0);
    }

    const auto s = buildRecordedSequence (take);
    ASSERT_EQ (s.frames, 2); // floor(6 * 5 / 12.5)

    // Frame 0: hops [0, 2); frame 1: hops [2, 5).
    EXPECT_EQ (s.levelAt (0, 0), levelToByte ((p[200] + p[202]) / 2));
    EXPECT_EQ (s.levelAt (1, 0), levelToByte ((p[204] + p[206] + p[208]) / 3));
    EXPECT_EQ (s.levelAt (1, 1), 0);

    RecordingTake empty;
    empty.binsPerFrame = 2;
    empty.hopPeriodMs = 5.0;
    EXPECT_EQ (buildRecordedSequence (empty).frames, 0);
    EXPECT_FALSE (buildRecordedSequence (empty).isValid());
}

TEST (ModulatorAnalyzer, BandMatrixFromResponses)
{
    const BarkAnalyzer bark;
    BandMatrix m;
    buildBandMatrix (m, bark.entry, bark.responses.data(), bark.responses.size(), 513, 48000.0);
    ASSERT_EQ (m.numBands, 24);
    EXPECT_EQ (m.numBins, 513);

    for (int b = 1; b < 24; ++b)
    {
        EXPECT_LE (m.firstBin[(size_t) b - 1], m.firstBin[(size_t) b]) << b;
        EXPECT_GT (m.endBin[(size_t) b], m.firstBin[(size_t) b]) << b;
        double sum = 0.0;

        for (int k = 0; k < 513; ++k)
            sum += m.row (b)[k];

        EXPECT_NEAR (m.norm[(size_t) b] * sum, 1.0, 1.0e-4) << b;
    }

    // Short or hostile responses give no bands, never a poisoned row.
    buildBandMatrix (m, bark.entry, bark.responses.data(), bark.responses.size() - 1, 513, 48000.0);
    EXPECT_EQ (m.numBands, 0);

    auto entry = flatEntry();
    std::vector<float> hostile (1024, std::numeric_limits<float>::quiet_NaN());
    buildBandMatrix (m, entry, hostile.data(), hostile.size(), 513, 48000.0);
    ASSERT_EQ (m.numBands, 1);
    EXPECT_EQ (m.norm[0], 0.0f);
    EXPECT_EQ (m.firstBin[0], 0);
    EXPECT_EQ (m.endBin[0], 1);
    EXPECT_EQ (m.row (0)[0], 0.0f);
}

// The band sums run four bands at a time; each band must still read exactly the plain sum of
// its weighted bins, in bin order, whether or not the band count fills the last group.
TEST (ModulatorAnalyzer, BandLevelsAreThePlainSumsOfTheirBins)
{
    const BarkAnalyzer bark;
    signal_measure::Noise noise { 23u };

    for (const int bands : { 24, 5, 1 })
    {
        auto entry = bark.entry;
        entry.numBands = bands;
        ModulatorAnalyzer a;
        a.prepare (48000.0, 512);
        a.setAnalyzer (entry, bark.responses.data(), (size_t) bands * 1024);
        a.setEmphasis (0.0f); // unit weights: the emphasised spectrum is the power spectrum
        a.setGateThreshold (0.0f);
        a.setGateLevel (1.0f);
        ASSERT_EQ (a.getNumBands(), bands);

        float* power = a.getPowerSpectrumForWriting();

        for (int k = 0; k < a.getNumBins(); ++k)
            power[k] = std::abs (noise.next()) * (float) (1 + k % 7);

        a.analyseHop();
        const auto& m = a.getBandMatrix();

        for (int b = 0; b < bands; ++b)
        {
            float sum = 0.0f;

            for (int k = m.firstBin[(size_t) b]; k < m.endBin[(size_t) b]; ++k)
                sum += m.row (b)[k] * power[k];

            EXPECT_EQ (a.getRawBandLevels()[b], std::sqrt (std::max (0.0f, m.norm[(size_t) b] * sum))) << bands << " bands, band " << b;
        }
    }
}

TEST (ModulatorAnalyzer, PrepareAtAnotherBinCountEmptiesTheMatrix)
{
    const BarkAnalyzer bark;
    ModulatorAnalyzer a;
    a.setAnalyzer (bark.entry, bark.responses); // before any prepare: 44.1 kHz geometry
    EXPECT_EQ (a.getNumBands(), 24);
    a.prepare (48000.0, 512); // same bins
    EXPECT_EQ (a.getNumBands(), 24);
    a.prepare (96000.0, 512);
    EXPECT_EQ (a.getNumBands(), 0);
    a.setAnalyzer (bark.entry, bark.responses);
    EXPECT_EQ (a.getBandMatrix().numBins, 1025);
    EXPECT_EQ (a.getPublishedNumBands(), 24);
}

TEST (ModulatorAnalyzer, EmphasisTiltsBandsAroundOneKilohertz)
{
    const BarkAnalyzer bark;
    auto levelsWithSlope = [&] (float slope)
    {
        ModulatorAnalyzer a;
        a.prepare (48000.0, 512);
        a.setAnalyzer (bark.entry, bark.responses);
        a.setEmphasis (slope);
        ToneFeeder tones { 48000.0, { { 250.0, 0.3f }, { 4000.0, 0.3f } } };
        tones.run (a, 0.3);
        return bandLevels (a);
    };

    const auto flat = levelsWithSlope (0.0f);
    const auto tilted = levelsWithSlope (12.0f);
    const int low = 2, high = 17; // the bands of 250 Hz and 4 kHz

    ASSERT_GT (flat[(size_t) high], 0.0f);
    // +12 dB of power per octave: 4 kHz against 250 Hz is 4 octaves, 48 dB (a band level is
    // the root of a power, so its dB are the power's).
    const float gain = (toDb (tilted[(size_t) high]) - toDb (tilted[(size_t) low]))
                     - (toDb (flat[(size_t) high]) - toDb (flat[(size_t) low]));
    EXPECT_NEAR (gain, 48.0f, 1.0f);
}

TEST (ModulatorAnalyzer, SequenceSourceIsReadConcurrentlyWithTheAudioThread)
{
    // The editor's timer asks whether the sequence is the source while the audio thread sets
    // the source every block and the message thread binds sequences under the callback lock.
    // However the two threads are scheduled, both keep going until each has done its share
    // and the reader has seen the sequence both as the source and not.
    ModulatorAnalyzer a;
    a.prepare (48000.0, 256);
    Sequence s;
    s.frames = 4;
    s.bins = 8;
    s.binSpacing = 100.0f;
    s.framePeriod = 12.5f;
    s.levels.assign (32, 100);
    s.trimEnd = s.loopEnd = 4;

    std::mutex callbackLock;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::vector<float> block (256, 0.0f);

    std::thread audio ([&]
                       {
                           for (int i = 0; ! stop.load(); ++i)
                           {
                               const std::lock_guard<std::mutex> lock (callbackLock);
                               a.setSource (i % 3 == 0 ? 0 : 1);
                               a.processBlock (block.data(), nullptr, 256);
                               ++blocks;
                           }
                       });

    bool seenActive = false, seenInactive = false;
    const waiting::Deadline deadline;

    for (int i = 0; ! (i >= 2000 && blocks.load() >= 2000 && seenActive && seenInactive) && ! deadline.passed(); ++i)
    {
        if (i % 50 == 0)
        {
            const std::lock_guard<std::mutex> lock (callbackLock);
            a.setSequence (i % 100 == 0 ? &s : nullptr);
        }

        (a.isSequenceSourceActive() ? seenActive : seenInactive) = true;
    }

    stop = true;
    audio.join();

    {
        const std::lock_guard<std::mutex> lock (callbackLock);
        a.setSequence (&s);
        a.setSource (1);
    }

    EXPECT_TRUE (a.isSequenceSourceActive());
    a.setSource (0);
    EXPECT_FALSE (a.isSequenceSourceActive());
    EXPECT_TRUE (seenActive);
    EXPECT_TRUE (seenInactive);
}

// A window of zeros needs no transform. Fed the same sound with its pauses either exact
// silence or a faint -300 dB hiss (which takes the full path), two analysers must agree at
// every block to that faint level, also with the low cut on and in blocks of odd sizes; only
// the silent one skips transforms, and only once a whole window of zeros has gone by.
TEST (ModulatorAnalyzer, SilentWindowsSkipTheTransformAndResumeOnTheFirstSample)
{
    const BarkAnalyzer bark;

    for (const bool lowCut : { false, true })
    {
        ModulatorAnalyzer silent, faint;

        for (auto* a : { &silent, &faint })
        {
            a->prepare (48000.0, 512);
            a->setAnalyzer (bark.entry, bark.responses);
            a->setLowCut (lowCut);
            a->setGateThreshold (0.0f); // never gated: the hiss counts as sound
        }

        signal_measure::Noise noise;
        const int sound = 3000, pause = 20000, total = 2 * sound + pause;
        std::vector<float> exact ((size_t) total), hiss ((size_t) total);

        for (int i = 0; i < total; ++i)
        {
            const bool inPause = i >= sound && i < sound + pause;
            const float n = noise.next();
            exact[(size_t) i] = inPause ? 0.0f : 0.3f * n;
            hiss[(size_t) i] = inPause ? 1.0e-15f * n : 0.3f * n;
        }

        const int sizes[] = { 97, 256, 13, 512, 1 };
        int position = 0, blockIndex = 0;
        int64_t skippedBeforeWindow = -1;

        while (position < total)
        {
            const int n = std::min (sizes[blockIndex++ % 5], total - position);
            silent.processBlock (exact.data() + position, exact.data() + position, n);
            faint.processBlock (hiss.data() + position, hiss.data() + position, n);
            position += n;

            if (position <= sound + silent.getWindowLength())
                skippedBeforeWindow = silent.getSilentHops();

            for (int b = 0; b < silent.getNumBands(); ++b)
                ASSERT_NEAR (silent.getBandLevels()[b], faint.getBandLevels()[b], 1.0e-12f) << "band " << b << " at " << position;

            for (int k = 0; k < silent.getNumBins(); ++k)
                ASSERT_NEAR (silent.getSmoothedSpectrum()[k], faint.getSmoothedSpectrum()[k], 1.0e-20f) << "bin " << k << " at " << position;

            ASSERT_NEAR (silent.getInputLevel(), faint.getInputLevel(), 1.0e-14f);
        }

        EXPECT_EQ (skippedBeforeWindow, 0) << "a window still holding sound was skipped";
        // With the low cut on, its ringing must first fall below the smallest float.
        if (lowCut)
        {
            EXPECT_GT (silent.getSilentHops(), 0);
        }
        else
        {
            EXPECT_GE (silent.getSilentHops(), (pause - silent.getWindowLength()) / silent.getHopLength() - 1);
        }
        EXPECT_EQ (faint.getSilentHops(), 0);
        EXPECT_GT (silent.getBandLevels()[10], 0.001f) << "the sound after the pause reaches the bands";
    }
}

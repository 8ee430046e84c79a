/*
 * Drives SynthEngine end to end on a made-up voice and measures what it renders. The areas covered
 * are pitch, voice allocation and stealing, accumulated amplitude peaks, table rebuild timing,
 * independence from block size, output gain, releases, sustain, the carrier filter, parameter
 * routing and tempo. Each test builds an EngineRig, starts notes or moves controls, and renders
 * block by block into its left and right vectors. Tests that compare renders to the bit run each
 * render through onFreshThread, so both start from the same per-thread random state. Pitch is
 * measured from the samples with a Hann-windowed single-frequency transform and a peak search
 * around the expected frequency.
 */
#include "support/SignalMeasure.h"
#include "TestVoice.h"
#include "engine/SynthEngine.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <complex>
#include <limits>
#include <functional>
#include <thread>

namespace
{
// samples() converts seconds at this rate even when an EngineRig is prepared at another rate.
constexpr double rate = 48000.0;

// An engine on the made-up Bark voice with every band at the same level and every parameter
// at its default, as the processor's first push leaves it. Without the default chain unless
// asked for.
struct EngineRig
{
    // The engine is prepared before its rack, and the rack before the kernels, band levels and
    // parameters reach the engine.
    explicit EngineRig (bool withDefaultChain = false, int block = 512, double sampleRate = rate)
        : blockSize (block)
    {
        engine = withDefaultChain ? makeSynthEngine() : std::make_unique<SynthEngine>();
        test_voice::buildBarkVoice (kernels);
        levels.fill (0.0f);

        // Only the first 24 of the 64 level slots get 0.1, and only 24 are passed on; the rest
        // stay at zero.
        for (int b = 0; b < 24; ++b)
            levels[(size_t) b] = 0.1f;

        engine->prepare (sampleRate, block);
        engine->getRack().prepare (sampleRate, block);
        engine->setKernels (&kernels);
        engine->setBandLevels (levels.data(), 24);

        // Every parameter starts at its layout default; tests then override only what they vary,
        // through set.
        for (int i = 0; i < kNumParameters; ++i)
            engine->setParameter (i, parameterLayoutDefault (i));

        // 120 bpm from beat 0.
        engine->setTempo (120.0, 0.0, false);
    }

    // The id is resolved to its index through parameterIndexForId on every call.
    void set (const char* id, float value) { engine->setParameter (parameterIndexForId (id), value); }

    // Renders block by block, as the processor does, and appends to left and right.
    void render (int numSamples)
    {
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);

        while (numSamples > 0)
        {
            // The last block may be short: 24000 samples in blocks of 512 are 46 full blocks and
            // one of 448.
            const int n = std::min (numSamples, blockSize);
            // Each block starts from zeroed buffers, so nothing from the previous block is carried
            // into the next.
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            // The first two arguments are the start and end sample of the span inside the buffers,
            // not a count; here the span is the first n samples.
            engine->render (0, n, l.data(), r.data());
            left.insert (left.end(), l.begin(), l.begin() + n);
            right.insert (right.end(), r.begin(), r.begin() + n);
            numSamples -= n;
        }
    }

    // Rounded to the nearest sample: 0.005 s is 240 samples.
    int samples (double seconds) const { return (int) std::lround (seconds * rate); }

    // Declared before engine: members are built in declaration order and destroyed in reverse. The
    // tables therefore exist before the constructor body makes the engine, and outlive it.
    ScopedStaticDspTables tables;
    int blockSize;
    VoiceKernels kernels;
    std::array<float, 64> levels {};
    std::unique_ptr<SynthEngine> engine;
    std::vector<float> left, right;
};

// Runs a function on a new thread: the audio randomness starts from its seed in every thread,
// so two renders made this way draw the same unison phases and LFO steps.
void onFreshThread (const std::function<void()>& f)
{
    // Joined at once, so f's writes are visible to the caller when this returns.
    std::thread thread (f);
    thread.join();
}

float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    // The peak is the largest absolute value over [from, min(to, size)); an empty span gives 0.
    float peak = 0.0f;

    for (size_t i = from; i < std::min (to, x.size()); ++i)
        peak = std::max (peak, std::abs (x[i]));

    return peak;
}

// The magnitude of the Hann-windowed spectrum of x at hz.
double windowedMagnitude (const std::vector<float>& x, size_t from, size_t count, double hz)
{
    // This is a single-bin transform at any frequency: the phasor turns by -2π hz / rate per
    // sample, for example 440 / 48000 of a cycle at 440 Hz. x must hold from + count samples.
    const std::complex<double> turn = std::polar (1.0, -signal_measure::twoPi * hz / rate);
    std::complex<double> phasor (1.0, 0.0), sum;

    for (size_t i = 0; i < count; ++i)
    {
        // Hann weights: zero at the first sample and peaking mid-window, so the window edges add
        // little leakage.
        const double w = 0.5 - 0.5 * std::cos (signal_measure::twoPi * (double) i / (double) count);
        sum += x[from + i] * w * phasor;
        phasor *= turn;
    }

    return std::abs (sum);
}

// The frequency of the spectral peak within +-20 cents of a guess: a grid, then a golden
// section search down to a thousandth of a hertz.
double peakFrequency (const std::vector<float>& x, size_t from, size_t count, double guess)
{
    // ±20 cents around the guess: 440 Hz gives about 434.95 to 445.11 Hz, searched in steps of 0.1
    // Hz.
    const double low = guess * std::exp2 (-20.0 / 1200.0), high = guess * std::exp2 (20.0 / 1200.0);
    double best = low, bestMagnitude = -1.0;

    for (double f = low; f <= high; f += 0.1)
        if (const double m = windowedMagnitude (x, from, count, f); m > bestMagnitude)
            bestMagnitude = m, best = f;

    // The refinement brackets the best grid point by one grid step on each side.
    double a = best - 0.1, b = best + 0.1;
    const double g = 0.6180339887498949;

    while (b - a > 0.001)
    {
        // c + d always equals a + b, so each round moves one end to the middle of the interval and
        // halves it. The starting 0.2 Hz drops below 0.001 Hz after 8 rounds.
        const double c = b - g * (b - a), d = a + g * (b - a);
        (windowedMagnitude (x, from, count, c) > windowedMagnitude (x, from, count, d) ? b : a) = (c + d) * 0.5;
    }

    return 0.5 * (a + b);
}

// A measured 441 Hz against 440 Hz is about +3.9 cents.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }
// Equal temperament with note 69 at 440 Hz: note 57 is 220 Hz.
double noteHz (double note) { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }
} // namespace

//==============================================================================
TEST (SynthEngine, SilentWithoutAVoiceOrAnalyzerOrModulator)
{
    enum Case { noVoice, noBandLevels, silentModulator };

    for (auto c : { noVoice, noBandLevels, silentModulator })
    {
        EngineRig rig (true);

        if (c == noVoice)
            rig.engine->setKernels (nullptr);
        else if (c == noBandLevels)
            rig.engine->setBandLevels (nullptr, 0);
        else
            rig.levels.fill (0.0f);

        rig.engine->startNote (57, 1.0f);
        rig.engine->startNote (64, 0.7f);
        rig.render (rig.samples (0.5));
        rig.engine->noteOff (57);
        rig.render (rig.samples (0.5));

        EXPECT_EQ (peakOf (rig.left), 0.0f) << c;
        EXPECT_EQ (peakOf (rig.right), 0.0f) << c;
        // Silence does not free the voices: the notes still hold them.
        EXPECT_GT (rig.engine->getActiveVoiceCount(), 0) << c; // the notes play, silently
    }
}

TEST (SynthEngine, PitchFollowsNoteTuningAndBends)
{
    struct PitchCase { int note; float tune, fine, bendRange, wheel, noteBend; double expectedNote; };

    // The expected note is note + tune + fine + wheel × bend range + per-note bend: 57 + 0.5 × 7 =
    // 60.5, and 69 − 12 + 0.25 = 57.25.
    for (auto c : { PitchCase { 33, 0, 0, 12, 0, 0, 33 }, PitchCase { 57, 0, 0, 12, 0, 0, 57 },
                    PitchCase { 69, 0, 0, 12, 0, 0, 69 }, PitchCase { 96, 0, 0, 12, 0, 0, 96 },
                    PitchCase { 57, 2, -0.5f, 12, 0, 0, 58.5 }, PitchCase { 69, -12, 0.25f, 12, 0, 0, 57.25 },
                    PitchCase { 57, 0, 0, 7, 0.5f, 0, 60.5 }, PitchCase { 57, 0, 0, 2, -1, 0, 55 },
                    PitchCase { 57, 0, 0, 12, 0, 1.5f, 58.5 } })
    {
        EngineRig rig;
        // A single unison oscillator, so only one source forms the measured peak.
        rig.set ("NumUnisonVoices", 1);
        rig.set ("OscTune", c.tune);
        rig.set ("OscTuneFine", c.fine);
        rig.set ("BendRange", c.bendRange);
        rig.engine->setPitchWheel (c.wheel);
        rig.engine->setNotePitchBend (c.note, c.noteBend);
        rig.engine->startNote (c.note, 1.0f);
        rig.render (rig.samples (1.2));

        const double expected = noteHz (c.expectedNote);
        // The measurement skips the first 0.2 s and analyses 1 s; it must fall within 1 cent.
        const double measured = peakFrequency (rig.left, (size_t) rig.samples (0.2), (size_t) rig.samples (1.0), expected);
        EXPECT_NEAR (cents (measured, expected), 0.0, 1.0) << "note " << c.note << " expected " << expected << " Hz";
    }
}

//==============================================================================
TEST (SynthEngine, VoiceAllocationAndStealing)
{
    // Gives the index of the first sounding voice on the note, or -1.
    auto voiceOf = [] (const SynthEngine& e, int note)
    {
        for (int i = 0; i < SynthEngine::maxVoices; ++i)
            if (e.getVoice (i).isSounding() && e.getVoice (i).getNote() == note)
                return i;

        return -1;
    };

    // Eight held notes fill the default limit of 8 in order; a ninth steals voice 0.
    {
        EngineRig rig;
        for (int k = 0; k < 8; ++k)
            rig.engine->startNote (60 + k, 0.8f);

        // Held notes take voices in index order, 0 to 7.
        rig.render (2000);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (voiceOf (*rig.engine, 60 + k), k);

        // With all eight held, the ninth takes voice 0 and the active count stays at the limit.
        rig.engine->startNote (80, 0.8f);
        EXPECT_EQ (rig.engine->getVoice (0).getNote(), 80);
        EXPECT_EQ (rig.engine->getActiveVoiceCount(), 8);
    }

    // A ninth note steals the releasing voice with the lowest level.
    {
        EngineRig rig;
        for (int k = 0; k < 8; ++k)
            rig.engine->startNote (60 + k, 0.8f);

        rig.render (rig.samples (0.3));
        rig.engine->noteOff (63);
        rig.render (rig.samples (0.1));
        rig.engine->noteOff (65); // released later: louder than 63 now
        rig.render (rig.samples (0.02));

        // Note 63 was released 0.12 s ago and note 65 only 0.02 s ago, so 63 is quieter. The
        // assertion guards this premise before stealing is judged, and the held voices are passed
        // over.
        ASSERT_LT (rig.engine->getVoice (3).getAmpLevel(), rig.engine->getVoice (5).getAmpLevel());
        rig.engine->startNote (80, 0.8f);
        EXPECT_EQ (rig.engine->getVoice (3).getNote(), 80);
        EXPECT_EQ (rig.engine->getVoice (5).getNote(), 65);
    }

    // The same note again reuses its sounding voice, which continues from its pitch.
    {
        EngineRig rig;
        rig.engine->startNote (60, 0.8f);
        rig.engine->startNote (62, 0.8f);
        rig.render (2000);
        rig.engine->noteOff (62);
        rig.render (2000);
        // Note 62 is still releasing after 2000 samples, so it returns to voice 1 instead of
        // taking a new voice.
        rig.engine->startNote (62, 0.8f);
        EXPECT_EQ (voiceOf (*rig.engine, 62), 1);
        EXPECT_EQ (rig.engine->getActiveVoiceCount(), 2);
    }

    // Mono plays every note on voice 0, legato: the pitch glides from where it was.
    {
        EngineRig rig;
        rig.set ("MonoPoly", 0.0f);
        rig.set ("Glide", 0.1f);
        rig.engine->startNote (60, 0.8f);
        rig.render (rig.samples (0.2));
        rig.engine->startNote (67, 0.8f);
        rig.engine->startNote (64, 0.8f);
        // 67 and 64 arrive with no samples between them. After 64 samples the glided pitch is only
        // just above 60, so the glide starts from 60, not from 67.
        rig.render (64);

        EXPECT_EQ (rig.engine->getActiveVoiceCount(), 1);
        EXPECT_EQ (rig.engine->getVoice (0).getNote(), 64);
        EXPECT_GT (rig.engine->getVoice (0).getGlidedNote(), 60.0f);
        EXPECT_LT (rig.engine->getVoice (0).getGlidedNote(), 61.0f);
    }
}

TEST (SynthEngine, ShrinkingThePoolFadesTheVoicesOutsideIt)
{
    struct ShrinkCase { const char* id; float value; int kept; const char* restoreId; float restoreValue; };

    // Each case names the parameter that shrinks the pool, its value, the voices kept, and the
    // setting that restores the pool.
    for (auto c : { ShrinkCase { "NumVoices", 3.0f, 3, "NumVoices", 8.0f }, ShrinkCase { "MonoPoly", 0.0f, 1, "MonoPoly", 1.0f } })
    {
        EngineRig rig;
        for (int k = 0; k < 6; ++k)
            rig.engine->startNote (60 + 2 * k, 0.8f);

        rig.render (rig.samples (0.2));
        rig.set (c.id, c.value);

        // Cut voices would click and stay marked sounding: they fade out over 5 ms instead.
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_TRUE (rig.engine->getVoice (i).isSounding()) << c.id << " voice " << i;
            // Voices at or above the kept count are marked fading but still sounding.
            EXPECT_EQ (rig.engine->getVoice (i).isFading(), i >= c.kept) << c.id << " voice " << i;
        }

        const size_t from = rig.left.size();
        // 5 ms is 240 samples. The first 100 are not silent, and once the span ends exactly the
        // kept voices remain.
        rig.render (rig.samples (0.005));
        EXPECT_GT (peakOf (rig.left, from, from + 100), 0.0f);

        for (int i = 0; i < SynthEngine::maxVoices; ++i)
            EXPECT_EQ (rig.engine->getVoice (i).isSounding(), i < c.kept) << c.id << " voice " << i;

        // The freed voices take new notes once the pool grows again.
        rig.set (c.restoreId, c.restoreValue);
        // The new note takes the first freed voice, at index kept.
        rig.engine->startNote (90, 0.8f);
        EXPECT_EQ (rig.engine->getVoice (c.kept).getNote(), 90) << c.id;
        EXPECT_EQ (rig.engine->getActiveVoiceCount(), c.kept + 1) << c.id;
    }
}

//==============================================================================
TEST (SynthEngine, AmpAccumulatorRaisesPeaksOfNotesCloseTogether)
{
    // Three notes at one sample position, velocity 1, from an empty accumulator.
    {
        EngineRig rig;
        rig.engine->startNote (60, 1.0f);
        rig.engine->startNote (64, 1.0f);
        rig.engine->startNote (67, 1.0f);

        // From an empty accumulator, three notes at velocity 1 at one sample raise it to 3, and
        // each later note peaks higher than the one before.
        EXPECT_NEAR (rig.engine->getVoice (0).getAmpEnvelope().peak, 0.7778f, 1e-4f);
        EXPECT_NEAR (rig.engine->getVoice (1).getAmpEnvelope().peak, 0.9841f, 1e-4f);
        EXPECT_NEAR (rig.engine->getVoice (2).getAmpEnvelope().peak, 1.0f, 1e-4f);
        EXPECT_NEAR (rig.engine->getAmpAccumulator().value, 3.0f, 1e-6f);
    }

    // A second note after a gap, by the decay time, its sync and the tempo.
    struct GapCase { bool sync; double bpm; double gap; float peak; };

    // With decay 0.1, unsynced 0.1 s gaps give 0.9008 at either tempo. Synced at 60 bpm the same
    // peak needs a 0.2 s gap, twice the one at 120. After 2 s the second note peaks like a lone
    // note.
    for (auto c : { GapCase { false, 120.0, 0.1, 0.9008f }, GapCase { true, 120.0, 0.1, 0.9008f },
                    GapCase { false, 60.0, 0.1, 0.9008f }, GapCase { true, 60.0, 0.2, 0.9008f },
                    GapCase { false, 120.0, 2.0, 0.7778f } })
    {
        EngineRig rig;
        rig.set ("AmpEnvD", 0.1f);
        rig.set ("AmpEnvSync", c.sync ? 1.0f : 0.0f);
        rig.engine->setTempo (c.bpm, 0.0, false);
        rig.engine->startNote (60, 1.0f);
        rig.render (rig.samples (c.gap));
        rig.engine->startNote (64, 1.0f);

        // The second note takes voice 1.
        const auto& second = rig.engine->getVoice (1);
        EXPECT_NEAR (second.getAmpEnvelope().peak, c.peak, 2e-4f) << "sync " << c.sync << " at " << c.bpm << " bpm";
    }

    // All notes off empties the accumulators: the next note peaks like a lone one.
    {
        EngineRig rig;
        rig.engine->startNote (60, 1.0f);
        rig.engine->startNote (64, 1.0f);
        rig.engine->allNotesOff();
        rig.engine->startNote (67, 1.0f);
        // After allNotesOff note 67 takes voice 0 and peaks as a lone note would.
        EXPECT_NEAR (rig.engine->getVoice (0).getAmpEnvelope().peak, 0.7778f, 1e-4f);
    }
}

TEST (SynthEngine, GrainClockRebuildsEightyTimesASecondOnlyWhileSounding)
{
    EngineRig rig (false, 256);
    // With no voice sounding, one second rebuilds nothing.
    rig.render (rig.samples (1.0));
    EXPECT_EQ (rig.engine->getTableRebuildCount(), 0);

    rig.engine->startNote (57, 1.0f);
    rig.render (rig.samples (1.0));
    // One rebuild every 12.5 ms gives 80 in a second, with a margin of one for where the tick
    // falls.
    EXPECT_NEAR ((double) rig.engine->getTableRebuildCount(), 80.0, 1.0);

    // Released and finished: the clock runs on without rebuilding.
    rig.engine->noteOff (57);
    rig.render (rig.samples (3.0));
    // Three seconds after the release the voice has finished; a further second adds no rebuild.
    ASSERT_EQ (rig.engine->getActiveVoiceCount(), 0);
    const auto afterRelease = rig.engine->getTableRebuildCount();
    rig.render (rig.samples (1.0));
    EXPECT_EQ (rig.engine->getTableRebuildCount(), afterRelease);
}

TEST (SynthEngine, VoicesRebuildTheirTablesEightyTimesASecondSpreadOverTheTick)
{
    // Eight notes, rendered a sample at a time: every voice flips to a new table every 12.5 ms,
    // and the flips of different voices fall at different places of the tick, so that no
    // host block of 256 samples carries more than its share of them (8 x 256 / 600, rounded up).
    EngineRig rig (false, 256);
    const int notes[] = { 48, 52, 55, 60, 64, 67, 72, 76 };
    rig.set ("NumVoices", 8.0f);

    for (int note : notes)
        rig.engine->startNote (note, 0.8f);

    std::array<int, 8> table {};
    std::array<std::vector<int>, 8> flips;
    for (int v = 0; v < 8; ++v)
        table[(size_t) v] = rig.engine->getVoice (v).getCurrentTable();

    float l = 0.0f, r = 0.0f;
    const int total = rig.samples (1.0);

    // One sample per call shows the exact sample of each table change.
    for (int i = 0; i < total; ++i)
    {
        rig.engine->render (0, 1, &l, &r);

        for (int v = 0; v < 8; ++v)
        {
            const auto& voice = rig.engine->getVoice (v);
            ASSERT_TRUE (voice.isSounding()) << v;

            if (voice.getCurrentTable() != table[(size_t) v])
            {
                table[(size_t) v] = voice.getCurrentTable();
                flips[(size_t) v].push_back (i);
            }
        }
    }

    // 48000 / 80 = 600 samples between a voice's rebuilds.
    const int tick = 600; // samples at 48 kHz
    std::vector<int> all;

    for (int v = 0; v < 8; ++v)
    {
        const auto& at = flips[(size_t) v];
        ASSERT_NEAR ((double) at.size(), 80.0, 1.0) << "voice " << v;

        // Each voice's changes fall exactly one tick apart, with no drift.
        for (size_t k = 1; k < at.size(); ++k)
            ASSERT_EQ (at[k] - at[k - 1], tick) << "voice " << v;

        all.insert (all.end(), at.begin(), at.end());
    }

    std::sort (all.begin(), all.end());

    for (int blockStart = 0; blockStart < total; blockStart += 256)
    {
        // Two lower bounds on the sorted list count the changes inside each 256-sample block. The
        // limit 4 is 8 × 256 / 600 ≈ 3.41, rounded up.
        const auto inBlock = std::lower_bound (all.begin(), all.end(), blockStart + 256) - std::lower_bound (all.begin(), all.end(), blockStart);
        EXPECT_LE (inBlock, 4) << "block at " << blockStart;
    }
}

TEST (SynthEngine, OutputDoesNotDependOnHowBlocksAreSplit)
{
    // Notes, a chord, controller moves and a release at fixed sample positions, rendered with
    // three block sizes; every event cuts its block where it falls. The filter and its LFO
    // run, and the default chain follows.
    struct Event { int at; std::function<void (SynthEngine&)> apply; };
    const std::vector<Event> events {
        { 100, [] (SynthEngine& e) { e.startNote (57, 0.9f); } },
        { 5000, [] (SynthEngine& e) { e.startNote (60, 0.7f); e.startNote (64, 0.6f); e.startNote (67, 0.8f); } },
        { 7777, [] (SynthEngine& e) { e.setPitchWheel (0.3f); } },
        { 9001, [] (SynthEngine& e) { e.setModWheel (0.5f); } },
        { 12345, [] (SynthEngine& e) { e.noteOff (60); } },
        { 20000, [] (SynthEngine& e) { e.noteOff (57); e.noteOff (64); e.noteOff (67); } },
        { 21111, [] (SynthEngine& e) { e.startNote (45, 1.0f); } },
    };
    // 36864 = 72 × 512 = 576 × 64 = 1152 × 32, so no size ends on a partial block.
    const int total = 36864; // whole blocks of every size

    auto renderWith = [&] (int block)
    {
        std::vector<float> out;

        onFreshThread ([&]
        {
            EngineRig rig (true, block);
            rig.set ("FiltBypass", 0.0f);
            rig.set ("FiltLFOAmt", 0.3f);
            rig.set ("FiltLFOSync", 0.0f);
            rig.set ("FiltLFORate", 3.0f);
            rig.set ("FilterCut", 0.5f);
            rig.set ("VibAmt", 0.5f);
            rig.set ("UnisonMode", 1.0f);
            rig.engine->setTempo (120.0, 0.0, true);

            std::vector<float> l ((size_t) block), r ((size_t) block);
            size_t next = 0;

            for (int blockStart = 0; blockStart < total; blockStart += block)
            {
                std::fill (l.begin(), l.end(), 0.0f);
                std::fill (r.begin(), r.end(), 0.0f);
                // At 120 bpm and 48 kHz a beat is 24000 samples, so the position in beats is
                // blockStart / 24000, set afresh at each block start.
                rig.engine->setTempo (120.0, blockStart / 24000.0, true); // 120 bpm: 24000 samples a beat
                int position = 0;

                // The block is cut at each event inside it: render up to the event's offset, apply
                // the event, carry on. With blocks of 512 the event at 5000 falls in the block
                // starting at 4608, at offset 392.
                while (next < events.size() && events[next].at < blockStart + block)
                {
                    const int at = events[next].at - blockStart;
                    rig.engine->render (position, at, l.data(), r.data());
                    position = at;
                    events[next++].apply (*rig.engine);
                }

                // The rest of the block after the last event.
                rig.engine->render (position, block, l.data(), r.data());

                for (int i = 0; i < block; ++i)
                {
                    out.push_back (l[(size_t) i]);
                    out.push_back (r[(size_t) i]);
                }
            }
        });

        return out;
    };

    const auto reference = renderWith (512);
    ASSERT_GT (peakOf (reference), 0.01f);

    for (int block : { 32, 64 })
    {
        const auto other = renderWith (block);
        ASSERT_EQ (other.size(), reference.size());
        float worst = 0.0f;

        for (size_t i = 0; i < other.size(); ++i)
            worst = std::max (worst, std::abs (other[i] - reference[i]));

        // Outputs need not match to the bit; each sample must stay within 1e-5 of the 512-sample
        // render.
        EXPECT_LT (worst, 1e-5f) << "block " << block;
    }
}

TEST (SynthEngine, SpansLongerThanTheBlockRenderInPiecesAtTheirPlace)
{
    std::vector<float> whole, pieces;

    for (auto* out : { &whole, &pieces })
    {
        onFreshThread ([&]
        {
            EngineRig rig (true, 128);
            rig.engine->startNote (57, 1.0f);
            // A host block of 1000 samples, 100 of them before the engine's span, guarded on
            // both sides.
            std::vector<float> l (1200, 0.0f), r (1200, 0.0f);

            if (out == &whole)
            {
                // The span runs from sample 100 to 1000 of a pointer offset by 100, so it writes
                // indices 200 to 1099; indices 0 to 199 and 1100 to 1199 must stay zero.
                rig.engine->render (100, 1000, l.data() + 100, r.data() + 100);
            }
            else
            {
                // Pieces start at 100, 228 and so on up to 996, the last only 4 samples long, each
                // within the prepared block of 128.
                for (int s = 100; s < 1000; s += 128)
                    rig.engine->render (s, std::min (1000, s + 128), l.data() + 100, r.data() + 100);
            }

            *out = l;
            // Nothing may be written before or after the span.
            EXPECT_EQ (peakOf (l, 0, 200), 0.0f);
            EXPECT_EQ (peakOf (l, 1100), 0.0f);
        });
    }

    EXPECT_GT (peakOf (whole), 0.0f);
    // One long call and the pieces must give the same samples to the bit.
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ (whole[i], pieces[i]) << i;
}

TEST (SynthEngine, OutputGainMultipliesAfterTheChainOnly)
{
    std::vector<float> unity, louder;

    for (auto gain : { 1.0f, 1.5f })
    {
        onFreshThread ([&]
        {
            EngineRig rig (true);
            rig.set ("OutputGain", gain);
            rig.set ("LimiterEnable", 1.0f); // a non-linear chain: a gain before it would show
            rig.set ("LimiterDrive", 12.0f);
            rig.engine->startNote (57, 1.0f);
            rig.engine->startNote (64, 1.0f);
            rig.render (rig.samples (0.3));
            (gain == 1.0f ? unity : louder) = rig.left;
        });
    }

    ASSERT_GT (peakOf (unity), 0.01f);
    for (size_t i = 0; i < unity.size(); ++i)
        ASSERT_EQ (louder[i], unity[i] * 1.5f) << i;
}

TEST (SynthEngine, ReleaseAllVoicesSilencesWithinFiveMilliseconds)
{
    EngineRig rig;
    for (int note : { 48, 55, 60, 64 })
        rig.engine->startNote (note, 1.0f);

    rig.render (rig.samples (0.3));
    // The last 480 samples (10 ms) before the release must be audible.
    ASSERT_GT (peakOf (rig.left, rig.left.size() - 480), 0.01f);

    rig.engine->releaseAllVoices();
    const size_t from = rig.left.size();
    rig.render (rig.samples (0.1));

    EXPECT_EQ (rig.engine->getActiveVoiceCount(), 0);
    // From 240 samples after the release the output is exactly zero, yet the first 100 samples are
    // not.
    EXPECT_EQ (peakOf (rig.left, from + (size_t) rig.samples (0.005)), 0.0f);
    EXPECT_EQ (peakOf (rig.right, from + (size_t) rig.samples (0.005)), 0.0f);
    EXPECT_GT (peakOf (rig.left, from, from + 100), 0.0f); // a fade, not a cut
}

//==============================================================================
TEST (SynthEngine, SustainPedalHoldsReleasedNotesUntilLifted)
{
    EngineRig rig;
    rig.engine->setSustain (true);
    rig.engine->startNote (60, 1.0f);
    rig.render (2000);
    rig.engine->noteOff (60);
    rig.render (rig.samples (1.0));

    // With the pedal down, the note leaves the held list at note-off, but its voice sounds on
    // through the second that follows.
    EXPECT_TRUE (rig.engine->getVoice (0).isSounding());
    EXPECT_TRUE (rig.engine->getHeldNotes().isEmpty());

    rig.engine->setSustain (false);
    // Lifting the pedal releases the voice, and it finishes within 3 s.
    rig.render (rig.samples (3.0));
    EXPECT_FALSE (rig.engine->getVoice (0).isSounding());
}

TEST (SynthEngine, AllNotesOffStopsEverythingAtOnce)
{
    EngineRig rig;
    rig.engine->setSustain (true);
    rig.engine->startNote (60, 1.0f);
    rig.engine->startNote (67, 1.0f);
    rig.render (2000);
    rig.engine->allNotesOff();

    // allNotesOff also lifts the pedal and empties both accumulators and the filter LFO fade, so
    // the next 512 samples are silent.
    EXPECT_EQ (rig.engine->getActiveVoiceCount(), 0);
    EXPECT_TRUE (rig.engine->getHeldNotes().isEmpty());
    EXPECT_FALSE (rig.engine->isSustainOn());
    EXPECT_EQ (rig.engine->getAmpAccumulator().value, 0.0f);
    EXPECT_FALSE (rig.engine->getPitchAccumulator().started);
    EXPECT_EQ (rig.engine->getFilterLfoFade().value, 0.0f);

    const size_t from = rig.left.size();
    rig.render (512);
    EXPECT_EQ (peakOf (rig.left, from), 0.0f);
}

TEST (SynthEngine, HeldNotesAndTheFilterLfoFadeRestart)
{
    // Each case gives mono, retrigger, and whether the second, legato note restarts the filter LFO
    // fade.
    struct FadeCase { bool mono, retrigger, restarts; };

    for (auto c : { FadeCase { true, false, false }, FadeCase { true, true, true }, FadeCase { false, false, false } })
    {
        EngineRig rig;
        rig.set ("MonoPoly", c.mono ? 0.0f : 1.0f);
        rig.set ("MonoRetrigger", c.retrigger ? 1.0f : 0.0f);
        rig.set ("FiltLFOTime", 0.05f);
        rig.engine->startNote (60, 1.0f);
        // With a fade time of 0.05 the fade starts at 0.001 on the first note and reaches 1 within
        // 0.5 s.
        EXPECT_NEAR (rig.engine->getFilterLfoFade().value, 0.001f, 1e-6f);
        rig.render (rig.samples (0.5));
        ASSERT_NEAR (rig.engine->getFilterLfoFade().value, 1.0f, 1e-6f);

        rig.engine->startNote (62, 1.0f); // legato: 60 still held
        // Only mono with retrigger restarts the fade; poly and plain mono legato leave it at 1.
        EXPECT_EQ (rig.engine->getFilterLfoFade().value < 0.01f, c.restarts) << c.mono << c.retrigger;

        // Held notes are listed in the order they were pressed.
        ASSERT_EQ (rig.engine->getHeldNotes().size(), 2);
        EXPECT_EQ (rig.engine->getHeldNotes()[0], 60);
        EXPECT_EQ (rig.engine->getHeldNotes()[1], 62);
    }

    // Pressing a held note again moves it to the end of the list.
    EngineRig rig;
    rig.engine->startNote (60, 1.0f);
    rig.engine->startNote (62, 1.0f);
    // Pressing 60 again moves it to the end instead of adding a second entry.
    rig.engine->startNote (60, 1.0f);
    ASSERT_EQ (rig.engine->getHeldNotes().size(), 2);
    EXPECT_EQ (rig.engine->getHeldNotes()[0], 62);
    EXPECT_EQ (rig.engine->getHeldNotes()[1], 60);
}

TEST (SynthEngine, CarrierFilterShapesTheMixUnlessBypassed)
{
    auto levelWith = [] (bool bypass, float cutoffPosition, int pass)
    {
        EngineRig rig;
        rig.set ("NumUnisonVoices", 1); // one oscillator: a level that no start phase changes
        rig.set ("FiltBypass", bypass ? 1.0f : 0.0f);
        rig.set ("FilterCut", cutoffPosition);
        rig.set ("FilterPass", (float) pass);
        rig.engine->startNote (57, 1.0f);
        rig.render (rig.samples (0.5));
        // Level from 0.2 s on, compared with the bypassed level at the same settings.
        return signal_measure::rms (rig.left.data(), rig.samples (0.2), rig.samples (0.5));
    };

    const double open = levelWith (true, 0.0f, 0);
    // Note 57 is 220 Hz: a 20 Hz low-pass cuts it by more than 30 dB, and a 20 kHz high-pass by
    // more than 12 dB.
    EXPECT_LT (signal_measure::toDb (levelWith (false, 0.0f, 0) / open), -30.0); // low-pass at 20 Hz
    EXPECT_NEAR (signal_measure::toDb (levelWith (false, 1.0f, 0) / open), 0.0, 1.5); // low-pass at 20 kHz
    EXPECT_NEAR (signal_measure::toDb (levelWith (false, 0.0f, 2) / open), 0.0, 1.5); // high-pass at 20 Hz
    EXPECT_LT (signal_measure::toDb (levelWith (false, 1.0f, 2) / open), -12.0); // high-pass at 20 kHz
}

TEST (SynthEngine, ParametersGoToTheFirstOwningModuleElseTheEngine)
{
    ScopedStaticDspTables tables;
    auto engine = makeSynthEngine();
    engine->prepare (rate, 512);

    // On the default chain these indices reach the engine's output gain, voice limit, mono switch,
    // cutoff and filter type, as each check shows.
    engine->setParameter (28, 0.25f);
    EXPECT_EQ (engine->getOutputGain(), 0.25f);

    engine->setParameter (55, 3.0f);
    EXPECT_EQ (engine->getVoiceLimit(), 3);
    engine->setParameter (56, 0.0f);
    EXPECT_TRUE (engine->isMono());
    engine->setParameter (20, 0.3f);
    EXPECT_EQ (engine->getCutoff(), 0.3f);
    engine->setParameter (19, 7.0f);
    EXPECT_EQ (engine->getCarrierFilter().getType(), ModulatedBiquad::highPass);

    // A module's index never reaches the engine, whether its module is in the chain or not;
    // indices nobody claims change nothing.
    SynthEngine bare;
    bare.prepare (rate, 512);
    // Indices that belong to modules, -1 and 5000 all leave the bare engine at gain 1, the default
    // voice limit and cutoff 0.8.
    for (int index : { 0, 6, 13, 63, 100, 139, 142, -1, 5000 })
        bare.setParameter (index, 123.0f);

    EXPECT_EQ (bare.getOutputGain(), 1.0f);
    EXPECT_EQ (bare.getVoiceLimit(), SynthEngine::defaultVoiceLimit);
    EXPECT_EQ (bare.getCutoff(), 0.8f);
}

// NaN or infinity for any parameter, engine or chain module, is ignored: the sound is exactly
// that of a twin engine that never saw those values.
TEST (SynthEngine, NonFiniteParameterValuesChangeNothing)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    std::vector<float> hostile, clean;

    for (bool poisoned : { true, false })
    {
        onFreshThread ([&]
        {
            EngineRig rig (true);
            rig.engine->startNote (48, 1.0f);
            rig.engine->startNote (60, 0.7f);

            for (int block = 0; block < 40; ++block)
            {
                // Parameter i in block b gets bad value (b + i) mod 3, so every parameter sees NaN
                // and both infinities during the run.
                for (int i = 0; poisoned && i < kNumParameters; ++i)
                    rig.engine->setParameter (i, badValues[(size_t) (block + i) % 3]);

                // Both runs release note 48 at block 20, so they differ only in the rejected
                // values.
                if (block == 20)
                    rig.engine->noteOff (48);

                rig.render (rig.blockSize);
            }

            EXPECT_EQ (rig.engine->getOutputGain(), 1.0f);
            EXPECT_EQ (rig.engine->getVoiceLimit(), SynthEngine::defaultVoiceLimit);
            (poisoned ? hostile : clean) = rig.left;
        });
    }

    ASSERT_GT (peakOf (clean), 0.01f);
    ASSERT_EQ (hostile.size(), clean.size());

    for (size_t i = 0; i < clean.size(); ++i)
        ASSERT_EQ (hostile[i], clean[i]) << i;
}

TEST (SynthEngine, TempoFactorReachesTheVoicesAndAccumulators)
{
    EngineRig rig;
    rig.engine->setTempo (60.0, 0.0, false);
    // 60 bpm gives a factor of 2 in the accumulators, the filter LFO fade and every voice envelope
    // or ramp checked, up to voice 23.
    EXPECT_EQ (rig.engine->getAmpAccumulator().tempoFactor, 2.0f);
    EXPECT_EQ (rig.engine->getPitchAccumulator().tempoFactor, 2.0f);
    EXPECT_EQ (rig.engine->getVoice (23).getAmpEnvelope().tempoFactor, 2.0f);
    EXPECT_EQ (rig.engine->getVoice (0).getPitchRamp().tempoFactor, 2.0f);
    EXPECT_EQ (rig.engine->getFilterLfoFade().tempoFactor, 2.0f);

    for (double bpm : { 0.0, -5.0, std::nan ("") })
    {
        // A tempo of zero, below zero or NaN falls back to a factor of 1.
        rig.engine->setTempo (bpm, 0.0, false);
        EXPECT_EQ (rig.engine->getAmpAccumulator().tempoFactor, 1.0f) << bpm;
        EXPECT_EQ (rig.engine->getVoice (5).getVibratoFade().tempoFactor, 1.0f) << bpm;
    }
}

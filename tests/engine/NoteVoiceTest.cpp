#include "engine/NoteVoice.h"
#include "engine/WideLanes.h"
#include "support/SignalMeasure.h"
#include "TestVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <thread>

using namespace signal_measure;
using test_voice::VoiceRig;

namespace
{
// Magnitude of harmonic h of a one-period table.
double harmonic (const float* table, int length, int h)
{
    std::complex<double> sum;
    for (int i = 0; i < length; ++i)
        sum += (double) table[i] * std::polar (1.0, -twoPi * h * i / length);
    return std::abs (sum);
}

double tableEnergy (const NoteVoice& voice, int k)
{
    double sum = 0.0;
    for (int i = 0; i < voice.getTableLength (k); ++i)
        sum += std::pow ((double) voice.getTable (k)[i], 2.0);
    return sum;
}

// Power spectrum (Hann window) of the first 2^order samples.
std::vector<double> powerSpectrum (const std::vector<float>& x, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) n * 2, 0.0f);
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = x[(size_t) i] * (float) (0.5 - 0.5 * std::cos (twoPi * i / n));
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> power ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
        power[(size_t) k] = (double) data[(size_t) k] * data[(size_t) k];
    return power;
}
} // namespace

TEST (NoteVoice, TableLengthFollowsThePitch)
{
    VoiceRig rig (48000.0);
    const std::pair<float, int> cases[] = { { 69.0f, 256 }, { 33.0f, 2048 }, { 100.0f, 256 }, { 0.0f, 16384 }, { -60.0f, 16384 } };

    for (auto [pitch, length] : cases)
    {
        rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, pitch);
        EXPECT_EQ (rig.voice.getTableLength (0), length) << pitch;
    }

    VoiceRig slower (44100.0);
    slower.voice.buildPeriodTable (1, slower.carrier.getCurrentSlot(), slower.carrier, 69.0f);
    EXPECT_EQ (slower.voice.getTableLength (1), 256);
    slower.voice.buildPeriodTable (1, slower.carrier.getCurrentSlot(), slower.carrier, 33.0f);
    EXPECT_EQ (slower.voice.getTableLength (1), 2048);
}

TEST (NoteVoice, TableLengthComparesWithTwoPeriodsInWholeSamples)
{
    // The table doubles while shorter than int (2 x rate / f0): two periods of 256.95 samples
    // still fit a 256 table, 257.05 do not. Each case gives the two-period length it is built
    // at; the pitch comes from it, well inside float precision of the boundaries.
    struct LengthCase { double rate, twoPeriods; int length; };
    const LengthCase cases[] = {
        { 48000.0, 255.95, 256 },   { 48000.0, 256.05, 256 },   { 48000.0, 256.5, 256 },
        { 48000.0, 256.95, 256 },   { 48000.0, 257.05, 512 },   { 48000.0, 512.5, 512 },
        { 48000.0, 513.05, 1024 },  { 48000.0, 8192.5, 8192 },  { 48000.0, 8193.05, 16384 },
        { 44100.0, 200.45, 256 },   { 44100.0, 1603.6, 2048 },  { 44100.0, 8166.7, 8192 },
        { 44100.0, 8242.9, 16384 }, { 96000.0, 1024.9, 1024 },  { 96000.0, 1025.1, 2048 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig (c.rate);
        const double f0 = 2.0 * c.rate / c.twoPeriods;
        const auto pitch = (float) (69.0 + 12.0 * std::log2 (f0 / 440.0));
        rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, pitch);
        EXPECT_EQ (rig.voice.getTableLength (0), c.length) << c.rate << " Hz, " << f0 << " Hz";
    }
}

TEST (NoteVoice, PhasesWrapIntoTheTableWhateverTheirStep)
{
    // Steps the carrier never gives (backwards, huge, not finite), forced into its detune
    // curves under non-empty tables, read both ways: tables of one length (four samples at a
    // time, then one at a time for the rest) and of two lengths. Every phase must come back
    // inside [0, 1) and every read stay inside its table.
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<const char*, float> steps[] = { { "backwards", -1.0f },   { "backwards by many periods", -3.0e4f },
                                                    { "huge", 1.0e30f },      { "huge backwards", -1.0e30f },
                                                    { "infinite", inf },      { "infinite backwards", -inf },
                                                    { "not a number", std::nanf ("") } };
    constexpr int length = 203; // not a multiple of four

    for (bool sameLength : { true, false })
        for (const auto& [what, factor] : steps)
        {
            SCOPED_TRACE (std::string (what) + (sameLength ? ", one length" : ", two lengths"));
            VoiceRig rig (48000.0);
            rig.carrier.setUnisonCount (CarrierSource::maxUnison);
            rig.start (60);

            if (! sameLength)
                rig.voice.buildPeriodTable (rig.voice.getCurrentTable() ^ 1, rig.carrier.getSlot (rig.carrier.getCurrentSlotIndex() ^ 1),
                                            rig.carrier, 30.0f);

            ASSERT_FALSE (rig.voice.isTableEmpty (0) || rig.voice.isTableEmpty (1));
            ASSERT_EQ (rig.voice.getTableLength (0) == rig.voice.getTableLength (1), sameLength);

            float tablePeak = 0.0f;
            for (int k = 0; k < 2; ++k)
                for (int i = 0; i < rig.voice.getTableLength (k); ++i)
                    tablePeak = std::max (tablePeak, std::abs (rig.voice.getTable (k)[i]));

            rig.voice.setTableClock (0.5f); // both tables heard
            rig.carrier.renderUnison (0, length);

            for (int j = 0; j < CarrierSource::maxUnison; ++j)
            {
                auto* detune = const_cast<float*> (rig.carrier.getUnisonDetune (j));
                for (int i = 0; i < length; ++i)
                    detune[i] = (i + j) % 3 == 0 ? 1.0f : factor; // ordinary steps between, so phases spread
            }

            std::vector<float> left (512, 0.0f), right (512, 0.0f);
            rig.voice.render (0, length, rig.carrier, left.data(), right.data(), nullptr, 0.0f);

            for (int j = 0; j < CarrierSource::maxUnison; ++j)
            {
                EXPECT_GE (rig.voice.getUnisonPhase (j), 0.0f) << j;
                EXPECT_LT (rig.voice.getUnisonPhase (j), 1.0f) << j;
            }

            // Each oscillator adds at most its four-point read (a Catmull-Rom overshoot of at
            // most a quarter) of the tables at a gain of at most 1, under an envelope below 1.
            const float bound = (float) CarrierSource::maxUnison * 1.25f * tablePeak;

            for (int i = 0; i < length; ++i)
            {
                ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << i;
                ASSERT_LE (std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i])), bound) << i;
            }
        }
}

TEST (NoteVoice, WideReadsMatchTheFourLaneReadsToTheBit)
{
    // The AVX2 paths do the four-lane paths' operations lane by lane, so the output must be
    // the same to the bit: every unison count, a low and a high note (two table lengths), a
    // vibrato so the phases move unevenly, and blocks that leave tails of every length. Each
    // render runs on a fresh thread so that both draw the same start phases. (Without AVX2
    // both renders take the four-lane paths.)
    auto renderWith = [] (bool wide, int unison, int note)
    {
        std::vector<float> left, right;

        std::thread audio ([&] {
            wide_lanes::setAllowed (wide);
            VoiceRig rig (48000.0, 203);
            rig.carrier.setUnisonCount (unison);
            rig.carrier.setUnisonDetune (0.7f);
            std::vector<float> vibrato (203);
            for (size_t i = 0; i < vibrato.size(); ++i)
                vibrato[i] = (float) std::sin (0.05 * (double) i);
            rig.vibrato = vibrato.data();
            rig.voice.vibratoDepth = 0.5f;
            rig.start (note);
            rig.render (4800, left, right);
            wide_lanes::setAllowed (true);
        });
        audio.join();
        return std::make_pair (left, right);
    };

    for (int unison : { 1, 2, 3, 5, 8 })
        for (int note : { 45, 81 })
        {
            const auto narrow = renderWith (false, unison, note);
            const auto wide = renderWith (true, unison, note);
            ASSERT_EQ (narrow.first.size(), wide.first.size());
            ASSERT_GT (rms (narrow.first.data(), 0, (int) narrow.first.size()), 1.0e-3) << unison << ", " << note;

            for (size_t i = 0; i < narrow.first.size(); ++i)
            {
                ASSERT_EQ (narrow.first[i], wide.first[i]) << "unison " << unison << ", note " << note << ", sample " << i;
                ASSERT_EQ (narrow.second[i], wide.second[i]) << "unison " << unison << ", note " << note << ", sample " << i;
            }
        }
}

TEST (NoteVoice, WideFoldBuildsTheFourLaneTableToTheBit)
{
    // The AVX2 fold places four grain samples at a time, the four-lane one two: every table
    // must come out the same to the bit, at rates where one grain sample spans one to several
    // table indices, from the bass to the top note (where a few samples share a bin), over short
    // and long grains and every number of placed pulses.
    struct Formant { float shift, modulation; };
    const Formant formants[] = { { 0.0f, 0.0f }, { -18.0f, 19.2f }, { 12.0f, 0.0f } };

    for (double rate : { 44100.0, 96000.0 })
    {
        VoiceRig rig (rate);

        for (auto formant : formants)
        {
            rig.formant = formant.shift;
            rig.modulation = formant.modulation;
            rig.rebuild();

            for (float colour : { 0.5f, 0.75f, 0.1f })
                for (float pitch : { 30.0f, 47.5f, 60.0f, 81.0f, 108.0f, 127.0f })
                {
                    rig.carrier.setColour (colour);
                    std::vector<float> tables[2];

                    for (bool wide : { false, true })
                    {
                        wide_lanes::setAllowed (wide);
                        rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, pitch);
                        tables[wide ? 1 : 0].assign (rig.voice.getTable (0), rig.voice.getTable (0) + rig.voice.getTableLength (0));
                    }

                    wide_lanes::setAllowed (true);
                    ASSERT_EQ (tables[0].size(), tables[1].size());

                    for (size_t i = 0; i < tables[0].size(); ++i)
                        ASSERT_EQ (tables[0][i], tables[1][i]) << rate << " Hz, formant " << formant.shift << ", colour " << colour
                                                               << ", pitch " << pitch << ", index " << i;
                }
        }
    }
}

TEST (NoteVoice, ColourCancelsEvenOrOddHarmonics)
{
    VoiceRig rig (48000.0);
    rig.carrier.setTone (1.0f); // the table as placed

    auto levels = [&] (float colour)
    {
        rig.carrier.setColour (colour);
        rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, 45.0f);
        const int n = rig.voice.getTableLength (0);
        std::vector<double> h (13);
        for (int k = 1; k <= 12; ++k)
            h[(size_t) k] = harmonic (rig.voice.getTable (0), n, k);
        return h;
    };

    auto plain = levels (0.5f);
    auto odd = levels (0.75f);   // a pulse and an inverted one half a period later
    auto even = levels (0.25f);  // two equal pulses half a period apart

    double loudest = 0.0;
    for (int k = 1; k <= 12; ++k)
        loudest = std::max (loudest, plain[(size_t) k]);

    for (int k = 1; k <= 12; ++k)
    {
        if (k % 2 == 0)
        {
            EXPECT_LT (toDb (odd[(size_t) k] / loudest), -40.0) << "harmonic " << k;
            EXPECT_NEAR (even[(size_t) k], plain[(size_t) k], 1e-3 * loudest) << "harmonic " << k;
        }
        else
        {
            EXPECT_LT (toDb (even[(size_t) k] / loudest), -40.0) << "harmonic " << k;
            EXPECT_NEAR (odd[(size_t) k], plain[(size_t) k], 1e-3 * loudest) << "harmonic " << k;
        }
    }
}

TEST (NoteVoice, ToneTiltsTwelveDecibelsPerOctaveAtEqualEnergy)
{
    VoiceRig rig (48000.0);
    rig.carrier.setColour (0.5f);

    rig.carrier.setTone (1.0f);
    rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, 40.0f);
    rig.carrier.setTone (0.0f);
    rig.voice.buildPeriodTable (1, rig.carrier.getCurrentSlot(), rig.carrier, 40.0f);

    const int n = rig.voice.getTableLength (0);
    ASSERT_EQ (n, rig.voice.getTableLength (1));
    EXPECT_NEAR (tableEnergy (rig.voice, 1), tableEnergy (rig.voice, 0), 1e-4 * tableEnergy (rig.voice, 0));

    // The ratio of the two spectra falls by 12 dB for every doubling of the harmonic number.
    auto ratioDb = [&] (int h)
    {
        return toDb (harmonic (rig.voice.getTable (1), n, h) / harmonic (rig.voice.getTable (0), n, h));
    };

    for (int h : { 2, 4, 8, 16 })
        EXPECT_NEAR (ratioDb (2 * h) - ratioDb (h), -12.0, 0.5) << "harmonic " << h;

    // Tone 1 leaves the placed pulses as they are: the table is not renormalised.
    rig.carrier.setTone (1.0f);
    rig.carrier.setColour (0.75f);
    rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, 40.0f);
    const double dipole = tableEnergy (rig.voice, 0);
    rig.carrier.setColour (0.5f);
    rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, 40.0f);
    EXPECT_NEAR (tableEnergy (rig.voice, 0) / dipole, 2.0, 0.2); // gain 2 once vs +1 and -1
}

TEST (NoteVoice, GrainsLongerThanThePeriodWrapAround)
{
    // At a high note the grain is many periods long; every placed sample must land on
    // index mod N, the negative ones included.
    VoiceRig rig (48000.0);
    rig.carrier.setTone (1.0f);
    rig.carrier.setColour (0.5f);
    const float pitch = 93.0f;
    rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, pitch);

    const auto& grain = rig.carrier.getCurrentSlot().first;
    const int n = rig.voice.getTableLength (0);
    const double f0 = 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
    const double step = n * f0 / rig.carrier.getLevelBaseRate();
    const double amplitude = std::min (16.0, std::sqrt (220.0 / f0));
    ASSERT_GT (grain.length / step, 0.0);
    ASSERT_GT (grain.centreOffset * step, 0.0); // some samples fall before index 0

    std::vector<double> expected ((size_t) n, 0.0);
    for (long i = (long) std::ceil ((-1.0 - grain.centreOffset) * step); i <= (long) std::floor ((grain.length - grain.centreOffset) * step); ++i)
    {
        const double x = (double) i / step + grain.centreOffset;
        if (x <= -1.0 || x >= grain.length)
            continue;
        const int j = (int) std::floor (x);
        const double t = x - j;
        const double a = j >= 0 ? grain.getSamples()[j] : 0.0;
        const double b = j + 1 < grain.length ? grain.getSamples()[j + 1] : 0.0;
        expected[(size_t) (((i % n) + n) % n)] += grain.gain * amplitude * 2.0 * (a + t * (b - a));
    }

    double peak = 0.0;
    for (auto v : expected) peak = std::max (peak, std::abs (v));
    ASSERT_GT (peak, 0.0);

    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (rig.voice.getTable (0)[i], expected[(size_t) i], 1e-4 * peak) << i;
}

namespace
{
// The period table as it was built before grains were folded into one period: every table
// index a grain covers reads the grain by linear interpolation, then the tone stage
// integrates and normalises step by step. Kept to check the folded build against.
std::vector<double> sampledPeriodTable (const CarrierSource& carrier, const CarrierSource::GrainSlot& slot,
                                        double sampleRate, float pitch)
{
    const double f0 = 440.0 * std::exp2 ((pitch - 69.0) / 12.0);
    int n = 256;
    const auto wanted = (int) std::min (2.0 * sampleRate / f0, 16384.0);
    while (n < wanted && n < 16384)
        n *= 2;

    std::vector<double> table ((size_t) n, 0.0);

    if (! slot.valid || f0 >= 0.5 * sampleRate)
        return table;

    const double step = n * f0 / carrier.getLevelBaseRate();
    const double amplitude = std::min (16.0, std::sqrt (220.0 / f0));
    const double balance = carrier.getColourBalance();
    const auto second = (int) ((float) n * carrier.getColourPosition());
    bool placed = false;

    auto place = [&] (const CarrierSource::Grain& grain, int position, double gain)
    {
        if (! grain.nonEmpty || gain == 0.0)
            return;

        const double centre = grain.centreOffset;
        const auto first = (int64_t) std::ceil ((-1.0 - centre) * step + position);
        const auto last = (int64_t) std::floor ((grain.length - centre) * step + position);

        for (int64_t i = first; i <= last; ++i)
        {
            const double x = (double) (i - position) / step + centre;
            if (x <= -1.0 || x >= grain.length)
                continue;
            const auto j = (int) std::floor (x);
            const double t = x - j;
            const double a = j >= 0 ? grain.getSamples()[j] : 0.0;
            const double b = j + 1 < grain.length ? grain.getSamples()[j + 1] : 0.0;
            table[(size_t) (((i % n) + n) % n)] += grain.gain * amplitude * gain * (a + t * (b - a));
        }

        placed = true;
    };

    if (slot.single)
    {
        place (slot.first, 0, 2.0 - std::abs (balance));
        place (slot.first, second, -balance);
    }
    else
    {
        place (slot.first, 0, 1.0);
        place (slot.second, 0, 1.0 - std::abs (balance));
        place (slot.second, second, -balance);
    }

    const double count = 2.0 * carrier.getToneIntegration(), direct = carrier.getToneDirectMix();

    if (! placed || ! (count > 0.0))
        return table;

    auto energy = [&] { double e = 0.0; for (auto v : table) e += v * v; return e; };
    auto mean = [&] { double m = 0.0; for (auto v : table) m += v; return m / n; };
    const double e0 = energy();

    auto integrate = [&]
    {
        const double mu = mean();
        double running = 0.0;
        for (auto& v : table)
        {
            running += (v - mu) * twoPi / n;
            v = (v - mu) * direct + running;
        }
        const double after = mean();
        for (auto& v : table)
            v -= after;
    };

    auto normalise = [&]
    {
        const double e = energy();
        if (e > 1e-30)
            for (auto& v : table)
                v *= std::min (64.0, std::sqrt (e0 / e));
    };

    auto blend = [&] (const std::vector<double>& saved, double keep)
    {
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = keep * saved[i] + (1.0 - keep) * table[i];
    };

    if (count < 1.0)
    {
        const auto saved = table;
        integrate();
        normalise();
        blend (saved, 1.0 - count);
    }
    else
    {
        integrate();

        if (count > 1.0)
        {
            normalise();
            const auto saved = table;
            integrate();

            if (count < 2.0)
            {
                normalise();
                blend (saved, 2.0 - count);
            }
        }
    }

    normalise();
    return table;
}
} // namespace

TEST (NoteVoice, PeriodTableIsTheSampledBuildAtEveryPitchAndFormant)
{
    // Rates at which a grain sample spans one to several table indices at ordinary pitches;
    // pitches from the bass to the top note, where one grain spans hundreds of periods;
    // formants from short grains to the longest; colours and tones that place one, two or
    // three pulses and integrate not at all, partly and twice.
    struct Formant { float shift, modulation; };
    const Formant formants[] = { { 0.0f, 0.0f }, { -12.0f, 0.0f }, { 12.0f, 0.0f }, { 3.0f, 7.0f }, { -18.0f, 19.2f } };
    const std::pair<float, float> colourTones[] = { { 0.5f, 1.0f }, { 0.75f, 0.6666667f }, { 0.3f, 0.0f } };
    double worstDb = -400.0;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        VoiceRig rig (rate);

        for (auto formant : formants)
        {
            rig.formant = formant.shift;
            rig.modulation = formant.modulation;
            rig.rebuild();

            for (auto [colour, tone] : colourTones)
            {
                rig.carrier.setColour (colour);
                rig.carrier.setTone (tone);

                for (float pitch : { 30.0f, 45.0f, 57.0f, 64.0f, 69.5f, 81.0f, 96.0f, 108.0f, 120.0f, 127.0f })
                {
                    const auto& slot = rig.carrier.getCurrentSlot();
                    rig.voice.buildPeriodTable (0, slot, rig.carrier, pitch);
                    const auto expected = sampledPeriodTable (rig.carrier, slot, rate, pitch);
                    ASSERT_EQ ((size_t) rig.voice.getTableLength (0), expected.size());

                    double signal = 0.0, error = 0.0;
                    for (size_t i = 0; i < expected.size(); ++i)
                    {
                        signal += expected[i] * expected[i];
                        error += std::pow (rig.voice.getTable (0)[i] - expected[i], 2.0);
                    }

                    ASSERT_GT (signal, 0.0);
                    const double db = 10.0 * std::log10 (std::max (error / signal, 1e-40));
                    worstDb = std::max (worstDb, db);
                    EXPECT_LT (db, -100.0) << rate << " Hz, pitch " << pitch << ", formant " << formant.shift << " +- "
                                           << formant.modulation << ", colour " << colour << ", tone " << tone;
                }
            }
        }
    }

    RecordProperty ("worst_error_db", std::to_string (worstDb));
    std::cout << "worst error against the sampled build: " << worstDb << " dB" << std::endl;
}

TEST (NoteVoice, StartsOnItsNoteAndGlidesWhenRetriggered)
{
    VoiceRig rig (48000.0);
    rig.voice.glideTime = 0.1f;
    std::vector<float> left, right;

    // A fresh voice starts exactly on its note, glide or not.
    rig.start (60);
    rig.render (1, left, right);
    EXPECT_FLOAT_EQ (rig.voice.getLastPitch(), 60.0f);

    // Retriggered while sounding: it glides, covering 99.3 % of the way in the glide time.
    rig.voice.start (72, 1.0f, 0.0f, rig.carrier);
    rig.render (4800 - 1, left, right);
    const float covered = (rig.voice.getGlidedNote() - 60.0f) / 12.0f;
    EXPECT_NEAR (covered, 1.0f - std::exp (-5.0f), 2e-3f);
    EXPECT_LT (covered, 0.995f);

    // Legato keeps the running phases.
    const float phase = rig.voice.getUnisonPhase (0);
    rig.voice.start (67, 1.0f, 0.0f, rig.carrier);
    EXPECT_EQ (rig.voice.getUnisonPhase (0), phase);

    // Glide time 0: the glided note is the target at the first sample.
    VoiceRig instant (48000.0);
    instant.start (50);
    instant.render (10, left, right);
    instant.voice.start (62, 1.0f, 0.0f, instant.carrier);
    instant.render (1, left, right);
    EXPECT_FLOAT_EQ (instant.voice.getLastPitch(), 62.0f);
}

TEST (NoteVoice, LoudnessStaysWithinThreeDecibelsAcrossTheKeyboard)
{
    for (float tone : { 0.0f, 0.6666667f, 1.0f })
    {
        double reference = 0.0;
        std::vector<std::pair<int, double>> levels;

        for (int note = 36; note <= 96; note += 6)
        {
            VoiceRig rig (48000.0);
            rig.carrier.setTone (tone);
            rig.start (note);
            std::vector<float> left, right;
            rig.render (9600, left, right);
            const double level = rms (left.data(), 2400, 9600);
            levels.emplace_back (note, level);
            if (note == 66)
                reference = level;
        }

        ASSERT_GT (reference, 0.0);
        for (auto [note, level] : levels)
            EXPECT_NEAR (toDb (level / reference), 0.0, 3.0) << "note " << note << " tone " << tone;
    }
}

TEST (NoteVoice, FormantShiftMovesTheSpectrumNotThePitch)
{
    // Carrier content below about 4.4 kHz; +12 semitones doubles its centroid.
    const double rate = 48000.0;
    const int order = 15;
    const double f0 = 110.0;

    auto render = [&] (float formant)
    {
        VoiceRig rig (rate, 512, 18);
        rig.carrier.setTone (1.0f); // no tilt: the spectrum is the carrier's own
        rig.formant = formant;
        rig.rebuild();
        rig.start (45);
        std::vector<float> left, right;
        rig.render ((1 << order) + 4800, left, right);
        left.erase (left.begin(), left.begin() + 4800);
        return powerSpectrum (left, order);
    };

    auto centroid = [&] (const std::vector<double>& power)
    {
        double weighted = 0.0, total = 0.0;
        for (size_t k = 1; k < power.size(); ++k)
        {
            weighted += power[k] * (double) k;
            total += power[k];
        }
        return weighted / total * rate / (1 << order);
    };

    // Energy near odd and even multiples of f0, and between them.
    auto partition = [&] (const std::vector<double>& power)
    {
        std::array<double, 3> parts {};
        const double binHz = rate / (1 << order);
        for (size_t k = 1; k < power.size(); ++k)
        {
            const double h = (double) k * binHz / f0;
            const double nearest = std::round (h);
            if (nearest < 1)
                continue; // the table's mean: no pitch in it
            const int part = std::abs (h - nearest) * f0 > 8.0 ? 2 : ((int) nearest % 2 == 1 ? 0 : 1);
            parts[(size_t) part] += power[k];
        }
        const double total = parts[0] + parts[1] + parts[2];
        for (auto& p : parts) p /= total;
        return parts;
    };

    auto plain = render (0.0f);
    auto shifted = render (12.0f);

    EXPECT_NEAR (centroid (shifted) / centroid (plain), 2.0, 0.2);

    for (auto* spectrum : { &plain, &shifted })
    {
        auto parts = partition (*spectrum);
        EXPECT_GT (parts[0], 0.1);  // odd multiples of 110 Hz: the pitch has not doubled
        EXPECT_LT (parts[2], 0.02); // nothing in between: it has not dropped or drifted
    }
}

TEST (NoteVoice, ExtremePitchStaysFiniteAndQuick)
{
    VoiceRig rig (48000.0);
    rig.voice.tuning = 24.0f;
    rig.voice.pitchWheelRange = 24.0f;
    rig.voice.pitchWheel = 1.0f;
    rig.voice.pitchEnvDepth = 48.0f;
    rig.voice.getPitchRamp().glideTime = 10.0f;
    rig.voice.getPitchRamp().setSync (false);
    rig.voice.setBendTarget (48.0f);
    rig.voice.setSmoothedBend (48.0f);

    for (int unison : { 1, 8 })
    {
        rig.carrier.setUnisonCount (unison);
        rig.start (127);
        std::vector<float> left, right;
        rig.render (4800, left, right);

        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;

        EXPECT_GT (rig.voice.getLastPitch(), 200.0f);
        rig.voice.reset();
    }

    // The same well below the audible range, and with a NaN pitch.
    rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, -300.0f);
    EXPECT_EQ (rig.voice.getTableLength (0), NoteVoice::maxTableLength);
    rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, std::nanf (""));
    EXPECT_TRUE (rig.voice.isTableEmpty (0));
    rig.voice.buildPeriodTable (0, rig.carrier.getCurrentSlot(), rig.carrier, 1000.0f);
    EXPECT_TRUE (rig.voice.isTableEmpty (0));
}

TEST (NoteVoice, AReleasedVoiceBecomesIdle)
{
    for (float release : { 0.05f, 2.0f })
    {
        VoiceRig rig (48000.0);
        rig.voice.getAmpEnvelope().setReleaseTime (release);
        rig.start (60);
        std::vector<float> left, right;
        rig.render (4800, left, right);
        ASSERT_TRUE (rig.voice.isSounding());

        rig.voice.noteOff();
        EXPECT_TRUE (rig.voice.isReleasing());

        // -100 dB is reached after about 11.5 time constants.
        const int limit = (int) (13.0f * release * 48000.0f) + 4800;
        int rendered = 0;
        while (rig.voice.isSounding() && rendered < limit)
        {
            rig.render (512, left, right);
            rendered += 512;
        }

        EXPECT_FALSE (rig.voice.isSounding()) << release;
        EXPECT_GT (rendered, (int) (10.0f * release * 48000.0f)) << release;
    }
}

TEST (NoteVoice, AFadeOutLastsFiveMilliseconds)
{
    VoiceRig rig (48000.0, 1024);
    rig.start (60);
    std::vector<float> left, right;
    rig.render (1024, left, right);

    rig.voice.startFade();
    EXPECT_TRUE (rig.voice.isReleasing());
    left.clear();
    right.clear();
    rig.render (239, left, right);
    EXPECT_TRUE (rig.voice.isSounding());
    EXPECT_GT (rig.voice.getFadeGain(), 0.0f);
    rig.render (1, left, right);
    EXPECT_FALSE (rig.voice.isSounding());
    EXPECT_EQ (rig.voice.getNote(), -1);

    // Starting a fading voice resets it first: a clean, fresh start.
    rig.start (64);
    rig.voice.startFade();
    rig.start (67);
    EXPECT_FALSE (rig.voice.isFading());
    EXPECT_EQ (rig.voice.getGlidedNote(), 67.0f);
}

TEST (NoteVoice, SilentWithoutACarrier)
{
    VoiceRig rig (48000.0);
    rig.levels.fill (0.0f);
    rig.rebuild();
    rig.start (60);
    std::vector<float> left, right;
    rig.render (2400, left, right);
    EXPECT_EQ (rms (left.data(), 0, 2400), 0.0);
    EXPECT_TRUE (rig.voice.isSounding());
}

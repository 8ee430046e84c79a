#include "engine/CarrierSource.h"
#include "engine/StaticDspTables.h"
#include "engine/WideLanes.h"
#include "support/SignalMeasure.h"
#include "TestVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace signal_measure;

namespace
{
double grainEnergy (const CarrierSource::Grain& grain)
{
    double sum = 0.0;
    for (int i = 0; i < grain.length; ++i)
        sum += std::pow ((double) grain.getSamples()[i] * grain.gain, 2.0);
    return sum;
}

struct Carrier
{
    Carrier (double rate = 48000.0)
    {
        source.prepare (rate, 256);
        levels.fill (0.0f);
    }

    void load (int numBands, int length, float kernelRate, int centre, const std::vector<float>& samples)
    {
        ASSERT_TRUE (buildVoiceKernels (kernels, numBands, length, centre, kernelRate, samples.data()));
        source.setKernels (&kernels);
        source.setBandLevels (levels.data(), numBands);
    }

    VoiceKernels kernels;
    std::array<float, 64> levels {};
    CarrierSource source;
};
} // namespace

TEST (CarrierSource, LevelBaseRateAndKernelGainFollowTheKernels)
{
    const std::pair<float, double> rates[] = { { 48000.0f, 96000.0 }, { 44100.0f, 88200.0 },
                                               { 100000.0f, 100000.0 }, { 22050.0f, 88200.0 }, { 8000.0f, 128000.0 } };

    for (auto [kernelRate, baseRate] : rates)
    {
        Carrier carrier;
        carrier.load (4, 100, kernelRate, 0, std::vector<float> (400, 0.5f));
        EXPECT_EQ (carrier.source.getLevelBaseRate(), baseRate) << kernelRate;
        EXPECT_TRUE (carrier.source.isRebuildPending());

        // 1 / sqrt (220 E / (rate * bands)), E = 400 * 0.25.
        EXPECT_NEAR (carrier.source.getKernelGain(), 1.0 / std::sqrt (220.0 * 100.0 / (kernelRate * 4.0)), 1e-6);
    }

    Carrier silent;
    silent.load (2, 10, 48000.0f, 0, std::vector<float> (20, 0.0f));
    EXPECT_EQ (silent.source.getKernelGain(), 1.0f);

    silent.source.setKernels (nullptr);
    EXPECT_FALSE (silent.source.hasKernels());
    EXPECT_EQ (silent.source.getKernelGain(), 1.0f);
}

TEST (CarrierSource, ScalingEveryKernelLeavesTheGrainsUnchanged)
{
    auto samples = test_voice::barkKernels (512, 48000.0);
    auto doubled = samples;
    for (auto& x : doubled) x *= 2.0f;

    Carrier plain, loud;
    plain.load (24, 512, 48000.0f, 0, samples);
    loud.load (24, 512, 48000.0f, 0, doubled);

    for (int b = 0; b < 24; ++b)
        plain.levels[(size_t) b] = loud.levels[(size_t) b] = 0.05f + 0.01f * (float) b;

    for (float formant : { 0.0f, 7.0f, -12.0f })
    {
        plain.source.buildGrains (0, formant, 3.0f);
        loud.source.buildGrains (0, formant, 3.0f);

        for (auto which : { &CarrierSource::GrainSlot::first, &CarrierSource::GrainSlot::second })
        {
            const auto& a = plain.source.getSlot (0).*which;
            const auto& b = loud.source.getSlot (0).*which;
            ASSERT_EQ (a.length, b.length);
            ASSERT_EQ (a.centreOffset, b.centreOffset);

            for (int i = 0; i < a.length; ++i)
                ASSERT_NEAR (a.getSamples()[i] * a.gain, b.getSamples()[i] * b.gain,
                             1e-5f * std::abs (a.getSamples()[i] * a.gain) + 1e-9f);
        }
    }
}

TEST (CarrierSource, VocShiftRoutesModulatorBandsToCarrierBands)
{
    Carrier carrier;
    carrier.load (24, 64, 48000.0f, 0, test_voice::barkKernels (64, 48000.0));

    for (int b = 0; b < 24; ++b)
        carrier.levels[(size_t) b] = 1.0f + (float) b; // band b carries b + 1

    struct Case { float vocShift; int carrierBand; float weight; };
    const Case cases[] = {
        { 0.0f, 5, 6.0f },
        { 2.0f, 5, 4.0f },      // +2: carrier band i follows modulator band i - 2
        { 2.0f, 1, 0.0f },      //     the bottom two get nothing
        { -12.0f, 3, 16.0f },   // -12: carrier band i follows modulator band i + 12
        { -12.0f, 11, 24.0f },
        { -12.0f, 12, 0.0f },   //      the top twelve get nothing
        { -12.0f, 23, 0.0f },
        { 0.5f, 5, 5.5f },      // a fraction blends two neighbours
        { -0.25f, 5, 6.25f },
    };

    for (auto& c : cases)
    {
        carrier.source.setVocShift (c.vocShift);
        carrier.source.buildGrains (0, 0.0f, 0.0f);
        EXPECT_NEAR (carrier.source.getBandWeights()[c.carrierBand], c.weight, 1e-5f)
            << "shift " << c.vocShift << " band " << c.carrierBand;
        EXPECT_TRUE (carrier.source.getSlot (0).valid);
    }
}

TEST (CarrierSource, OnlyBandsWithWeightMakeGrains)
{
    Carrier carrier;
    carrier.load (24, 256, 48000.0f, 0, test_voice::barkKernels (256, 48000.0));

    // Nothing above the threshold: no grain.
    carrier.levels.fill (0.0001f);
    carrier.source.buildGrains (1, 0.0f, 0.0f);
    EXPECT_FALSE (carrier.source.getSlot (1).valid);
    EXPECT_FALSE (carrier.source.getSlot (1).first.nonEmpty);

    // Non-finite levels count as silence.
    carrier.levels[3] = std::nanf ("");
    carrier.levels[4] = INFINITY;
    carrier.source.buildGrains (1, 0.0f, 0.0f);
    EXPECT_FALSE (carrier.source.getSlot (1).valid);

    // One band alone makes a grain from that band's kernel only.
    carrier.levels[7] = 0.5f;
    carrier.source.buildGrains (1, 0.0f, 0.0f);
    const auto& slot = carrier.source.getSlot (1);
    ASSERT_TRUE (slot.valid);
    EXPECT_TRUE (slot.single);
    EXPECT_TRUE (slot.first.nonEmpty);
    EXPECT_FALSE (slot.second.nonEmpty);

    // Without band levels or kernels every slot stays invalid.
    carrier.source.setBandLevels (nullptr, 24);
    carrier.source.buildGrains (0, 0.0f, 0.0f);
    EXPECT_FALSE (carrier.source.getSlot (0).valid);
    carrier.source.setBandLevels (carrier.levels.data(), 24);
    carrier.source.setKernels (nullptr);
    carrier.source.buildGrains (0, 0.0f, 0.0f);
    EXPECT_FALSE (carrier.source.getSlot (0).valid);
}

TEST (CarrierSource, FormantModulationMakesTwoGrainsAtPlusAndMinus)
{
    Carrier carrier;
    // A single impulse at sample 0 of a short kernel: each grain is one interpolated pulse
    // whose length follows the playback speed.
    std::vector<float> impulse (64, 0.0f);
    impulse[20] = 1.0f;
    carrier.load (1, 64, 48000.0f, 20, impulse);
    carrier.levels[0] = 1.0f;

    carrier.source.buildGrains (0, 0.0f, 0.0f);
    EXPECT_TRUE (carrier.source.getSlot (0).single);

    carrier.source.buildGrains (0, 0.0f, 12.0f);
    const auto& slot = carrier.source.getSlot (0);
    ASSERT_TRUE (slot.valid);
    EXPECT_FALSE (slot.single);
    ASSERT_TRUE (slot.first.nonEmpty && slot.second.nonEmpty);

    // +12 plays the kernel twice as fast (√2 louder per sample), -12 half as fast.
    EXPECT_NEAR (slot.first.gain / slot.second.gain, 2.0f, 1e-5f);

    // The centre sample lands where the grain says the centre is.
    for (const auto* grain : { &slot.first, &slot.second })
    {
        float peak = 0.0f;
        int peakIndex = -1;
        for (int i = 0; i < grain->length; ++i)
            if (std::abs (grain->getSamples()[i]) > peak)
                peak = std::abs (grain->getSamples()[(size_t) (peakIndex = i)]);
        EXPECT_EQ (peakIndex, grain->centreOffset);
    }
}

TEST (CarrierSource, GrainsAreTrimmedToTheirAudibleExtent)
{
    Carrier carrier;
    // Silence, a burst around the centre, then a long silent tail.
    const int length = 2048;
    std::vector<float> kernel ((size_t) length, 0.0f);
    for (int i = 300; i < 340; ++i)
        kernel[(size_t) i] = (float) std::sin (0.3 * i);
    kernel[320] = 2.0f;
    carrier.load (1, length, 48000.0f, 320, kernel);
    carrier.levels[0] = 1.0f;

    carrier.source.buildGrains (0, 0.0f, 0.0f);
    const auto& grain = carrier.source.getSlot (0).first;
    ASSERT_TRUE (grain.nonEmpty);

    // 40 kernel samples at twice the rate, plus a few for the interpolation.
    EXPECT_LT (grain.length, 100);
    EXPECT_GT (grain.length, 70);
    EXPECT_NEAR (grain.getSamples()[grain.centreOffset], 2.0f, 1e-5f);

    // The buffer is clean past the end, for readers that look beyond it.
    for (int i = grain.length; i < grain.length + 2; ++i)
        EXPECT_EQ (grain.getSamples()[i], 0.0f);
}

TEST (CarrierSource, AStrongDownwardShiftKeepsALateCentre)
{
    // A linear-phase kernel of the longest length, centred at 6000: at -37 semitones the grain
    // would be longer than its buffer; the part around the centre must survive.
    Carrier carrier;
    const int length = 8192;
    const int centre = 6000;
    std::vector<float> kernel ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double x = (i - centre) * 0.05;
        kernel[(size_t) i] = (float) (x == 0.0 ? 1.0 : std::sin (x) / x) * (float) std::exp (-std::pow ((i - centre) / 1500.0, 2.0));
    }

    carrier.load (1, length, 48000.0f, centre, kernel);
    carrier.levels[0] = 1.0f;

    carrier.source.buildGrains (0, -37.0f, 0.0f);
    const auto& grain = carrier.source.getSlot (0).first;
    ASSERT_TRUE (grain.nonEmpty);
    EXPECT_LE (grain.length, CarrierSource::Grain::maxLength);
    ASSERT_GE (grain.centreOffset, 0);
    ASSERT_LT (grain.centreOffset, grain.length);

    float peak = 0.0f;
    for (int i = 0; i < grain.length; ++i)
        peak = std::max (peak, std::abs (grain.getSamples()[i]));
    EXPECT_NEAR (grain.getSamples()[grain.centreOffset], peak, 1e-6f);
    EXPECT_NEAR (peak, 1.0f, 1e-3f);
}

TEST (CarrierSource, UpwardShiftsUseTheBandLimitedLevels)
{
    // A kernel tone at 0.3 of the kernel rate (14.4 kHz) is kept at its own speed and gone
    // when played four times faster, where it would fold back from above Nyquist.
    const int length = 1024;
    std::vector<float> tone ((size_t) length);
    for (int i = 0; i < length; ++i)
        tone[(size_t) i] = (float) std::sin (twoPi * 307.0 / 1024.0 * i);

    Carrier carrier;
    carrier.load (1, length, 48000.0f, 0, tone);
    carrier.levels[0] = 1.0f;

    carrier.source.buildGrains (0, 0.0f, 0.0f);
    const double plain = grainEnergy (carrier.source.getSlot (0).first);
    carrier.source.buildGrains (0, 24.0f, 0.0f);
    const auto& shifted = carrier.source.getSlot (0);

    EXPECT_GT (plain, 0.0);
    EXPECT_LT (shifted.valid && shifted.first.nonEmpty ? grainEnergy (shifted.first) : 0.0, 1e-6 * plain);
}

TEST (CarrierSource, ParameterMappingsForToneAndColour)
{
    CarrierSource source;

    struct Tone { float value, integration, direct; };
    const Tone tones[] = { { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 1.0f / (64.0f / std::sqrt (32.0f)) },
                           { 0.5f, 1.0f, 0.5f }, { 0.75f, 0.5f, 0.5f }, { 1.0f, 0.0f, 0.5f },
                           { -1.0f, 1.0f, 0.0f }, { 2.0f, 0.0f, 0.5f } };
    for (auto& t : tones)
    {
        source.setTone (t.value);
        EXPECT_NEAR (source.getToneIntegration(), t.integration, 1e-6f) << t.value;
        EXPECT_NEAR (source.getToneDirectMix(), t.direct, 1e-6f) << t.value;
    }

    struct Colour { float value, balance, position; };
    const Colour colours[] = { { 0.0f, -1.0f, 0.04f }, { 0.25f, -1.0f, 0.5f }, { 0.375f, -0.5f, 0.5f },
                               { 0.5f, 0.0f, 0.5f }, { 0.75f, 1.0f, 0.5f }, { 1.0f, 1.0f, 0.04f },
                               { 0.125f, -1.0f, 0.27f }, { std::nanf (""), -1.0f, 0.04f } };
    for (auto& c : colours)
    {
        source.setColour (c.value);
        EXPECT_NEAR (source.getColourBalance(), c.balance, 1e-6f) << c.value;
        EXPECT_NEAR (source.getColourPosition(), c.position, 1e-6f) << c.value;
    }

    source.setVocShift (-12.0f);
    EXPECT_EQ (source.getBandShift(), 12.0f);
}

TEST (CarrierSource, UnisonGainsKeepThePowerOfOneOscillator)
{
    ScopedStaticDspTables tables;
    CarrierSource source;
    const int block = 4800;
    source.prepare (48000.0, block);

    source.setUnisonCount (1);
    source.renderUnison (0, block);
    EXPECT_EQ (source.getUnisonDetune (0)[100], 1.0f);
    EXPECT_EQ (source.getUnisonLeftGain (0)[100], 0.70710677f);
    EXPECT_EQ (source.getUnisonRightGain (0)[100], 0.70710677f);

    for (int mode : { 0, 1 })
        for (int n = 2; n <= 8; ++n)
            for (float pan : { 0.0f, 0.5f, 1.0f })
            {
                source.setUnisonMode (mode);
                source.setUnisonCount (n);
                source.setUnisonPan (pan);

                for (int pass = 0; pass < 5; ++pass) // the pan law moves slowly: look at a few blocks
                {
                    source.renderUnison (0, block);

                    for (int j = 0; j < n; ++j)
                        for (int t = 0; t < block; t += 97)
                        {
                            const float l = source.getUnisonLeftGain (j)[t], r = source.getUnisonRightGain (j)[t];
                            ASSERT_NEAR (l * l + r * r, 1.0f / (float) n, 1e-3f) << n << " osc " << j << " pan " << pan;
                        }
                }
            }
}

TEST (CarrierSource, UnisonDetuneSpreadAndEnsembleDrift)
{
    ScopedStaticDspTables tables;
    CarrierSource source;
    const int block = 1000;
    source.prepare (48000.0, block);
    source.setUnisonDetune (1.0f);
    source.setUnisonMode (0);

    // Detune 1 puts the outer oscillators half a semitone out, the middle one on pitch.
    source.setUnisonCount (3);
    const double halfSemitone = std::pow (2.0, 0.5 / 12.0);
    EXPECT_NEAR (source.getStaticDetune (0), 1.0 / halfSemitone, 2e-4);
    EXPECT_NEAR (source.getStaticDetune (1), 1.0, 2e-4);
    EXPECT_NEAR (source.getStaticDetune (2), halfSemitone, 2e-4);

    source.renderUnison (0, block);
    EXPECT_EQ (source.getUnisonDetune (2)[500], source.getStaticDetune (2));

    // Ensemble: every oscillator drifts over twice the static spread (a whole semitone each
    // way at detune 1), and they do not move together.
    source.setUnisonMode (1);
    float low = 2.0f, high = 0.0f;
    for (int pass = 0; pass < 40; ++pass) // 0.83 s: more than one drift cycle
    {
        source.renderUnison (0, block);
        for (int t = 0; t < block; ++t)
        {
            const float d = source.getUnisonDetune (0)[t];
            low = std::min (low, d);
            high = std::max (high, d);
        }
        EXPECT_NE (source.getUnisonDetune (0)[0], source.getUnisonDetune (1)[0]);
    }
    EXPECT_NEAR (low, 1.0 / (halfSemitone * halfSemitone), 1e-3);
    EXPECT_NEAR (high, halfSemitone * halfSemitone, 1e-3);

    // Without the shared tables everything falls back to one plain oscillator law.
    CarrierSource bare;
    bare.prepare (48000.0, 16);
    EXPECT_EQ (bare.getStaticDetune (1), 1.0f);
}

TEST (CarrierSource, WideUnisonCurvesMatchTheFourLaneCurvesToTheBit)
{
    // The AVX2 curves do the four-lane operations lane by lane: the same bits for both modes,
    // several counts, a small and the largest detune (the drift's reads then jump furthest
    // between samples) and pan, over more than a whole pan cycle in spans of uneven lengths,
    // so every phase wraps and every table end is read. (Without AVX2 both take four lanes.)
    ScopedStaticDspTables tables;
    const int block = 512;
    const int spans[] = { 512, 37, 256, 1, 203, 8, 511, 64 };

    auto render = [&] (bool wide, int mode, int count, float detune, float pan)
    {
        wide_lanes::setAllowed (wide);
        CarrierSource source;
        source.prepare (48000.0, block);
        source.setUnisonMode (mode);
        source.setUnisonCount (count);
        source.setUnisonDetune (detune);
        source.setUnisonPan (pan);

        std::vector<float> curves;

        for (int rendered = 0, s = 0; rendered < 72000; ++s)
        {
            const int length = spans[(size_t) s % std::size (spans)];
            const int start = (s * 13) % (block - length + 1);
            source.renderUnison (start, start + length);
            rendered += length;

            for (int j = 0; j < count; ++j)
                for (auto* curve : { source.getUnisonDetune (j), source.getUnisonLeftGain (j), source.getUnisonRightGain (j) })
                    curves.insert (curves.end(), curve + start, curve + start + length);
        }

        wide_lanes::setAllowed (true);
        return curves;
    };

    for (int mode : { 0, 1 })
        for (int count : { 2, 3, 5, 8 })
            for (auto [detune, pan] : { std::pair { 0.1f, 0.5f }, std::pair { 1.0f, 1.0f }, std::pair { 0.6f, 0.03f } })
            {
                const auto narrow = render (false, mode, count, detune, pan);
                const auto wide = render (true, mode, count, detune, pan);
                ASSERT_EQ (narrow.size(), wide.size());

                for (size_t i = 0; i < narrow.size(); ++i)
                    ASSERT_EQ (std::memcmp (&narrow[i], &wide[i], sizeof (float)), 0)
                        << "mode " << mode << ", count " << count << ", detune " << detune << ", value " << i << ": "
                        << narrow[i] << " against " << wide[i];
            }
}

TEST (CarrierSource, WideGrainsMatchTheFourLaneGrainsToTheBit)
{
    // Kernel lengths that leave tails of every kind after the wide loops, formants that read
    // one level or blend two, shifted and unshifted, and levels that move between rebuilds.
    auto build = [] (bool wide, int length, double rate)
    {
        wide_lanes::setAllowed (wide);
        Carrier carrier (rate);
        carrier.load (24, length, 48000.0f, length / 3, test_voice::barkKernels (length, 48000.0));
        std::vector<float> samples;
        std::vector<double> bends;
        std::vector<int> shape;

        for (int pass = 0; pass < 6; ++pass)
        {
            for (int b = 0; b < 24; ++b)
                carrier.levels[(size_t) b] = (float) ((b * 7 + pass * 3) % 11) * 0.01f + (b == pass ? 0.0f : 0.002f);

            for (auto [formant, modulation] : { std::pair { 0.0f, 0.0f }, std::pair { 7.3f, 2.0f }, std::pair { -12.0f, 5.5f },
                                                std::pair { 30.0f, 0.0f } })
            {
                carrier.source.buildGrains (pass & 1, formant, modulation);
                const auto& slot = carrier.source.getSlot (pass & 1);

                for (const auto* grain : { &slot.first, &slot.second })
                {
                    shape.insert (shape.end(), { grain->length, grain->centreOffset, grain->nonEmpty ? 1 : 0 });
                    samples.insert (samples.end(), grain->buffer.begin(), grain->buffer.end());
                    bends.insert (bends.end(), grain->getBends(), grain->getBends() + grain->length + 2);
                }
            }
        }

        wide_lanes::setAllowed (true);
        return std::tuple { samples, bends, shape };
    };

    // At 44.1 kHz the unshifted grain blends two levels.
    for (auto [length, rate] : { std::pair { 517, 48000.0 }, std::pair { 2048, 48000.0 }, std::pair { 2048, 44100.0 } })
    {
        const auto [narrowSamples, narrowBends, narrowShape] = build (false, length, rate);
        const auto [wideSamples, wideBends, wideShape] = build (true, length, rate);
        ASSERT_EQ (narrowShape, wideShape) << length;
        ASSERT_EQ (narrowSamples.size(), wideSamples.size());
        ASSERT_EQ (narrowBends.size(), wideBends.size());
        ASSERT_EQ (std::memcmp (narrowSamples.data(), wideSamples.data(), narrowSamples.size() * sizeof (float)), 0) << length;
        ASSERT_EQ (std::memcmp (narrowBends.data(), wideBends.data(), narrowBends.size() * sizeof (double)), 0) << length;
    }
}

TEST (CarrierSource, GrainsKeptOrCopiedMatchFreshlyBuiltOnes)
{
    // Grains made again from the same inputs are kept, or copied from the other slot; every
    // input that changes them makes new ones. After each step the slot must equal, to the bit,
    // the one a fresh carrier in the same state builds.
    const int length = 300;
    auto samples = test_voice::barkKernels (length, 48000.0);
    Carrier kept;
    kept.load (24, length, 48000.0f, 40, samples);

    struct State
    {
        double rate = 48000.0;
        std::array<float, 64> levels {};
        float vocShift = 0.0f, gain = 0.5f;
    } state;

    auto setLevels = [&] (float base)
    {
        for (int b = 0; b < 24; ++b)
            state.levels[(size_t) b] = kept.levels[(size_t) b] = base * (float) (1 + (b * 5) % 7);
    };

    auto expectFresh = [&] (int slotIndex, float formant, float modulation, const char* step)
    {
        Carrier fresh (state.rate);
        fresh.levels = state.levels;
        fresh.load (24, length, 48000.0f, 40, samples);
        fresh.source.setVocShift (state.vocShift);
        fresh.source.setGrainGain (state.gain);
        fresh.source.buildGrains (slotIndex, formant, modulation);

        const auto& a = kept.source.getSlot (slotIndex);
        const auto& b = fresh.source.getSlot (slotIndex);
        ASSERT_EQ (a.valid, b.valid) << step;
        if (a.valid)
        {
            ASSERT_EQ (a.single, b.single) << step;
        }

        for (auto which : { &CarrierSource::GrainSlot::first, &CarrierSource::GrainSlot::second })
        {
            const auto& x = a.*which;
            const auto& y = b.*which;
            ASSERT_EQ (x.length, y.length) << step;
            ASSERT_EQ (x.centreOffset, y.centreOffset) << step;
            ASSERT_EQ (x.nonEmpty, y.nonEmpty) << step;
            ASSERT_EQ (std::memcmp (&x.gain, &y.gain, sizeof (float)), 0) << step;
            ASSERT_EQ (x.buffer, y.buffer) << step;
            if (x.length > 0) // the bends of a grain not made are not looked at
            {
                ASSERT_EQ (std::memcmp (x.getBends(), y.getBends(), (size_t) (x.length + 2) * sizeof (double)), 0) << step;
            }
        }
    };

    auto build = [&] (int slotIndex, float formant, float modulation, const char* step)
    {
        kept.source.buildGrains (slotIndex, formant, modulation);
        expectFresh (slotIndex, formant, modulation, step);
    };

    setLevels (0.01f);
    build (0, 0.0f, 0.0f, "first build");
    build (1, 0.0f, 0.0f, "the same in the other slot");
    build (0, 0.0f, 0.0f, "the same again");

    setLevels (0.02f);
    build (1, 0.0f, 0.0f, "new levels");

    state.gain = 0.8f;
    kept.source.setGrainGain (state.gain);
    build (0, 0.0f, 0.0f, "a new grain gain");

    build (1, 0.0f, 3.0f, "formant modulation");
    build (0, 0.0f, 3.0f, "formant modulation in the other slot");
    build (0, 2.0f, 3.0f, "a new formant");
    build (1, 2.0f, 0.0f, "no modulation");

    state.vocShift = 1.5f;
    kept.source.setVocShift (state.vocShift);
    build (0, 2.0f, 0.0f, "a shift of the bands");

    // The same set of kernels with new contents, set again.
    for (auto& x : samples)
        x *= -0.5f;
    kept.load (24, length, 48000.0f, 40, samples);
    build (1, 2.0f, 0.0f, "kernels changed in place");

    state.rate = 44100.0;
    kept.source.prepare (state.rate, 256);
    build (1, 2.0f, 0.0f, "a new sample rate");

    setLevels (0.0f);
    build (0, 2.0f, 0.0f, "silent levels");
    setLevels (0.02f);
    build (0, 2.0f, 0.0f, "levels back");
    build (1, 2.0f, 0.0f, "the same again after silence");
}

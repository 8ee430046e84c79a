/*
 * Drives the processor with a sine on its modulator input and checks what its analyzer makes of
 * it. runWithSine fills both channels block by block and calls processBlock, and loudestBand reads
 * the analyzer's band levels. Tests either install a Bark analyzer under the callback lock or use
 * the factory "Modern/Bark 24". They then check which band leads, the published and input levels,
 * the sequence-source fallback, and that the gate, gain and attack parameters reach the analyzer.
 */
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "data/VoiceLibrary.h"
#include "support/BarkAnalyzer.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs blocks whose input (the "Modulator" bus, both channels) holds a sine.
void runWithSine (OrvaneAudioProcessor& p, double hz, float amplitude, double seconds, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double t = 0.0;

    // Runs enough whole blocks to cover seconds × 48000 samples, rounding up. For example, 0.2 s
    // is 9600 samples, which takes 19 blocks of 512.
    for (int done = 0; done < (int) (seconds * 48000.0); done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // t counts the samples already written, so the phase continues across block boundaries
            // without a jump.
            const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (t + i) / 48000.0));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        t += blockSize;
        p.processBlock (buffer, midi);
    }
}

int loudestBand (const ModulatorAnalyzer& a)
{
    const float* levels = a.getBandLevels();
    // Index of the first maximum, so ties go to the lowest band.
    return (int) (std::max_element (levels, levels + a.getNumBands()) - levels);
}
} // namespace

TEST (ProcessorAnalyzer, TheModulatorInputBecomesBandLevels)
{
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const BarkAnalyzer bark;

    {
        // The analyzer is replaced under the same lock JUCE hosts hold around processBlock.
        const juce::ScopedLock lock (p.getCallbackLock());
        p.getAnalyzer().setAnalyzer (bark.entry, bark.responses);
    }

    auto& a = p.getAnalyzer();
    ASSERT_EQ (a.getNumBands(), 24);

    for (int band : { 8, 14, 20 })
    {
        runWithSine (p, bark.centre (band), 0.25f, 0.2);
        EXPECT_EQ (loudestBand (a), band);
        EXPECT_EQ (a.getPublishedNumBands(), 24);
        EXPECT_EQ (a.getPublishedBandLevel (band), a.getBandLevels()[band]);
        // The input level is expected as RMS: a sine of amplitude 0.25 gives 0.25 / √2 ≈ 0.177.
        EXPECT_NEAR (a.getInputLevel(), 0.25f / std::sqrt (2.0f), 0.01f);
    }

    // The source switched to the sequence without a sequence: the live input goes on.
    setRealValue (p, "VocSource", 1.0f);
    runWithSine (p, bark.centre (10), 0.25f, 0.2);
    EXPECT_FALSE (a.isSequenceSourceActive());
    EXPECT_EQ (loudestBand (a), 10);
}

TEST (ProcessorAnalyzer, ParametersReachTheAnalyserEachBlock)
{
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    const BarkAnalyzer bark;

    {
        const juce::ScopedLock lock (p.getCallbackLock());
        p.getAnalyzer().setAnalyzer (bark.entry, bark.responses);
    }

    setRealValue (p, "VocGate", -30.0f);
    setRealValue (p, "VocInGain", -6.0f);
    setRealValue (p, "VocAtt", 10.0f);
    runWithSine (p, 1000.0, 0.02f, 0.1); // -34 dBFS, -40 after the input gain: gated
    auto& a = p.getAnalyzer();

    // The dB values arrive converted to linear: −30 dB gives 10^−1.5 ≈ 0.0316, and −6 dB gives
    // about 0.501.
    EXPECT_NEAR (a.getGateThreshold(), std::pow (10.0f, -30.0f / 20.0f), 1.0e-6f);
    EXPECT_NEAR (a.getInputGain(), std::pow (10.0f, -6.0f / 20.0f), 1.0e-4f);
    EXPECT_NEAR (a.getAttackTime(), 10.0f, 0.01f);
    // The peak is measured after the input gain: 0.02 × 0.501 ≈ 0.010.
    EXPECT_NEAR (a.getInputPeak(), 0.02f * a.getInputGain(), 1.0e-4f);

    for (int b = 0; b < a.getNumBands(); ++b)
        EXPECT_EQ (a.getBandLevels()[b], 0.0f) << b;

    // At −70 dB the gate opens for the −40 dBFS signal, so some band rises above zero.
    setRealValue (p, "VocGate", -70.0f);
    runWithSine (p, 1000.0, 0.02f, 0.1);
    EXPECT_GT (a.getBandLevels()[loudestBand (a)], 0.0f);
}

TEST (ProcessorAnalyzer, FactoryBark24TurnsTheModulatorIntoTwentyFourBands)
{
    TempFolder temp;
    ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp / "user");
    OrvaneAudioProcessor p;
    // The factory analyzer is already current before the first prepareToPlay.
    ASSERT_EQ (p.getCurrentAnalyzerName(), "Modern/Bark 24");
    p.prepareToPlay (48000.0, 512);

    auto& a = p.getAnalyzer();
    ASSERT_EQ (a.getNumBands(), 24);
    const auto& library = p.getVoiceLibrary();
    const auto& entry = library.getAnalyzers()[(size_t) library.findAnalyzer ("Modern/Bark 24")];
    ASSERT_EQ ((int) entry.centresHz.size(), 24);

    // A sine at each band centre raises that band most; from about 500 Hz up its neighbours
    // stay at least 6 dB lower.
    for (int band = 0; band < 24; ++band)
    {
        const float centre = entry.centresHz[(size_t) band];

        // Bands centred above 20 kHz are skipped.
        if (centre > 20000.0f)
            continue;

        runWithSine (p, centre, 0.25f, 0.15);
        const float* levels = a.getBandLevels();
        const int loudest = loudestBand (a);

        // Below 500 Hz the loudest band may be a neighbour, as long as it is within one band.
        if (centre < 500.0f)
        {
            EXPECT_LE (std::abs (loudest - band), 1) << centre;
            continue;
        }

        EXPECT_EQ (loudest, band) << centre;

        for (int n : { band - 1, band + 1 })
            if (n >= 0 && n < 24)
            {
                // A 6 dB gap means the band's level is at least about twice each neighbour's:
                // 20·log10(2) ≈ 6.02.
                EXPECT_GE (20.0f * std::log10 (levels[band] / levels[n]), 6.0f) << "band " << band << " at " << centre << " Hz, neighbour " << n;
            }
    }
}

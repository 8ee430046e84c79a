#include "processor/ParameterTable.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>

// The built bundle as a host plays it: its own factory analyzer "Modern/Bark 24" and voice,
// every parameter at its default and the default chain.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double twoPi = 6.283185307179586476925286766559;

// Renders `seconds` with note 57 held from the start, the modulator input filled by `input`, on
// an audio thread of the host's; returns the left output.
template <typename Input>
std::vector<float> playNote57 (juce::AudioPluginInstance& p, double seconds, Input&& input)
{
    p.prepareToPlay (rate, block);

    // A plain note on a member channel plays whether MPE is on (the default) or off.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100), 0);

    std::vector<float> out;

    onAudioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);

        for (int done = 0; done < (int) (seconds * rate); done += block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, input (c, done + i));

            p.processBlock (buffer, midi);
            midi.clear();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
    });

    p.releaseResources();
    return out;
}

// Magnitude of the Hann-windowed spectrum of x[from, from + count) at hz.
double magnitudeAt (const std::vector<float>& x, size_t from, size_t count, double hz)
{
    const std::complex<double> turn = std::polar (1.0, -twoPi * hz / rate);
    std::complex<double> phasor (1.0, 0.0), sum;

    for (size_t i = 0; i < count; ++i)
    {
        sum += x[from + i] * (0.5 - 0.5 * std::cos (twoPi * (double) i / (double) count)) * phasor;
        phasor *= turn;
    }

    return std::abs (sum);
}
} // namespace

TEST (HostVocoder, NoiseOnTheModulatorWithNote57PlaysA220HertzFundamental)
{
    HostedPlugin hosted (rate, block);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;

    juce::Random random (57);
    const auto out = playNote57 (*hosted.instance, 1.5, [&] (int, int) { return 0.3f * (random.nextFloat() * 2.0f - 1.0f); });

    // One second after the attack.
    const size_t from = (size_t) (0.5 * rate), count = (size_t) rate;
    double peakHz = 0.0, peak = 0.0;

    for (double hz = 60.0; hz <= 400.0; hz += 0.25)
        if (const double m = magnitudeAt (out, from, count, hz); m > peak)
            peak = m, peakHz = hz;

    ASSERT_GT (peak, 0.0);
    EXPECT_NEAR (peakHz, 220.0, 1.0); // within 8 cents: the unison spreads it by a few

    // A harmonic series on 220 Hz: the octave and the fifth above it are there, nothing below.
    const double fundamental = magnitudeAt (out, from, count, peakHz);
    EXPECT_GT (magnitudeAt (out, from, count, 2.0 * peakHz), 0.01 * fundamental);
    EXPECT_GT (magnitudeAt (out, from, count, 3.0 * peakHz), 0.01 * fundamental);
    EXPECT_LT (magnitudeAt (out, from, count, 0.5 * peakHz), 0.01 * fundamental);
}

TEST (HostVocoder, SilenceOnTheModulatorGivesSilence)
{
    HostedPlugin hosted (rate, block);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;

    const auto out = playNote57 (*hosted.instance, 1.0, [] (int, int) { return 0.0f; });
    float peak = 0.0f;

    for (auto x : out)
        peak = std::max (peak, std::abs (x));

    EXPECT_EQ (peak, 0.0f);
}

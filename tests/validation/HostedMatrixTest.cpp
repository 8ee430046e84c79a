#include "ValidationHarness.h"
#include "support/HostedPlugin.h"

#include <thread>

namespace
{
class HostedMatrix : public testing::TestWithParam<MatrixCase> {};
} // namespace

// The built Orvane.vst3 as a host runs it: its factory content makes it sound with the
// defaults, then random notes, noise on the modulator and automation from a second thread
// (the host's editor) keep its output finite and bounded at every rate and block size.
TEST_P (HostedMatrix, SoundsFiniteAndBoundedWithAutomationFromAnotherThread)
{
    const double rate = GetParam().rate;
    const int fixedBlock = GetParam().block;
    const int maxBlock = fixedBlock > 0 ? fixedBlock : 1024;

    HostedPlugin hosted (rate, maxBlock);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (rate, maxBlock);

    ValidationSignals signals (fixedBlock * 7 + (int) rate);
    std::array<bool, 128> down {};
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;

    // Plain MIDI notes on channel 1 are played either way; with the plug-in's MPE on, channel
    // 1 is its master channel.
    for (int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    float peak = 0.0f;

    for (int done = 0; done < (int) (0.25 * rate); done += maxBlock)
    {
        signals.fillNoise (buffer, 2, 0.3f);
        plugin.processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, peakOf (buffer));
    }

    EXPECT_GT (peak, 1.0e-3f) << "the plug-in is silent";

    std::atomic<bool> stop { false };
    std::thread editor ([&]
    {
        ValidationSignals other (41);

        while (! stop)
        {
            plugin.getParameters()[other.parameterIndex()]->setValueNotifyingHost (other.random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (int done = 0; done < (int) (1.0 * rate);)
    {
        const int n = fixedBlock > 0 ? fixedBlock : 1 + signals.random.nextInt (maxBlock);
        buffer.setSize (2, n, false, false, true);
        signals.fillNoise (buffer, 2, 0.3f);
        midi.clear();
        signals.addNotes (midi, n, down, 0.02f * (float) n / 64.0f);
        plugin.processBlock (buffer, midi);
        peak = std::max (peak, peakOf (buffer));
        done += n;
    }

    stop = true;
    editor.join();
    plugin.releaseResources();

    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 1.0e3f);
}

INSTANTIATE_TEST_SUITE_P (Validation, HostedMatrix, testing::ValuesIn (allMatrixCases()), matrixCaseName);

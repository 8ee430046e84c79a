#include "ValidationHarness.h"

#include <thread>

namespace
{
class ProcessingMatrix : public testing::TestWithParam<MatrixCase> {};
} // namespace

// Noise on the modulator, random notes and automation on the audio thread, random values
// from a second thread: the output stays finite and bounded, and once warmed up the audio
// thread never allocates. It never waits for a lock either, except for JUCE's own parameter
// listener locks while another thread changes parameters at the same moment (JUCE's VST3
// client notifies parameter listeners on the audio thread): that phase checks allocations
// only, and the lock check runs with automation from the audio thread alone.
TEST_P (ProcessingMatrix, FiniteBoundedAllocationFreeAndLockFree)
{
    const double rate = GetParam().rate;
    const int fixedBlock = GetParam().block;
    const int maxBlock = fixedBlock > 0 ? fixedBlock : 1024;

    ValidationFolders folders;
    OrvaneAudioProcessor processor;
    setRealValue (processor, "MpeEnable", 0.0f); // MPE's own note list allocates; tested apart
    processor.prepareToPlay (rate, maxBlock);

    ValidationSignals signals (fixedBlock * 31 + (int) rate);
    std::array<bool, 128> down {};
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // First, with every parameter at its default, a held chord must really sound: the factory
    // analyzer and voice are loaded and the noise on the modulator opens the bands.
    ASSERT_GT (processor.getAnalyzer().getNumBands(), 0);
    for (int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    for (int done = 0; done < (int) (0.25 * rate); done += maxBlock)
    {
        signals.fillNoise (buffer, 2, 0.3f);
        processor.processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, peakOf (buffer));
    }

    EXPECT_GT (peak, 1.0e-3f) << "the engine is silent";

    for (int note : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        ValidationSignals other (99);
        while (! stop)
        {
            auto* p = processor.getParameterCache().getParameter (other.parameterIndex());
            p->setValueNotifyingHost (other.random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    auto runFor = [&] (double seconds)
    {
        for (int done = 0; done < (int) (seconds * rate);)
        {
            const int n = fixedBlock > 0 ? fixedBlock : 1 + signals.random.nextInt (maxBlock);
            buffer.setSize (2, n, false, false, true);
            signals.fillNoise (buffer, 2, 0.3f);
            midi.clear();
            signals.addNotes (midi, n, down, 0.02f * (float) n / 64.0f);

            {
                AudioThreadWatch::ScopedCallback callback;

                // Host automation arrives on the audio thread too.
                if (signals.random.nextInt (8) == 0)
                    processor.getParameterCache().getParameter (signals.parameterIndex())
                        ->setValueNotifyingHost (signals.random.nextFloat());

                processor.processBlock (buffer, midi);
            }

            peak = std::max (peak, peakOf (buffer));
            done += n;
        }
    };

    runFor (0.5); // warm-up: first-use work is allowed here
    AudioThreadWatch::reset();
    runFor (1.0);
    const auto withSecondThread = AudioThreadWatch::counts();

    stop = true;
    automation.join();

    AudioThreadWatch::reset();
    runFor (0.5);
    const auto audioThreadOnly = AudioThreadWatch::counts();

    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 1.0e3f);

    if (! AudioThreadWatch::isActive())
        return; // a sanitizer build: no watch, so no allocation or lock figures to check

    EXPECT_EQ (withSecondThread.allocations, 0u);
    EXPECT_EQ (audioThreadOnly.allocations, 0u);
    EXPECT_EQ (audioThreadOnly.contendedLocks, 0u);

    if (withSecondThread.allocations + audioThreadOnly.allocations + audioThreadOnly.contendedLocks > 0)
        AudioThreadWatch::printRecorded (matrixCaseName ({ GetParam(), 0 }).c_str());
}

INSTANTIATE_TEST_SUITE_P (Validation, ProcessingMatrix, testing::ValuesIn (allMatrixCases()), matrixCaseName);

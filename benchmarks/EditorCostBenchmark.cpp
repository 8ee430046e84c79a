// What the open editor costs: the plug-in plays in real time (48 kHz, blocks of 256 samples,
// white noise on the modulator and a held eight-note chord, so that the meters, the band
// display and the rack's displays all move) for three seconds on an audio thread of its own,
// with the editor closed (argument 0) or open in a window on the display (1; run it under
// scripts/with-display.sh).
//
// "audio_cpu_ms_per_audio_s" is the audio thread's CPU time per second of audio, which must not
// change with the editor; "message_cpu_ms_per_s" the message thread's CPU time per second of
// wall time: every timer of the editor (meters, band display, header, rack) and its painting.
#include "ThreadCpuClock.h"
#include "data/ResourceRoots.h"
#include "editor/OrvaneAudioProcessorEditor.h"
#include "processor/OrvaneAudioProcessor.h"
#include "support/HostXErrors.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void editorCost (benchmark::State& state)
{
    const bool editorOpen = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto bundle = juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources");
    const juce::TemporaryFile user ("orvane-bench");
    user.getFile().createDirectory();
    ScopedResourceRoots roots (bundle, user.getFile());

    OrvaneAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    std::unique_ptr<OrvaneAudioProcessorEditor> editor;

    if (editorOpen)
    {
        editor = std::make_unique<OrvaneAudioProcessorEditor> (processor);

        if (! editor->resourcesLoaded())
        {
            state.SkipWithError ("the editor has no skin");
            return;
        }

        hostXErrors::install();
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    }

    for (auto _ : state)
    {
        std::atomic<bool> stop { false };
        std::atomic<double> audioCpu { 0.0 };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            juce::Random random (3);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int note : { 48, 52, 55, 60, 64, 67, 72, 76 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
            auto next = std::chrono::steady_clock::now();
            double cpu = 0.0;

            while (! stop)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

                const double start = threadCpuSeconds();
                {
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                cpu += threadCpuSeconds() - start;
                midi.clear();
                ++blocks;

                next += period;
                std::this_thread::sleep_until (next);
            }

            audioCpu = cpu;
        });

        const double messageStart = threadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        const double messageCpu = threadCpuSeconds() - messageStart;
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();

        stop = true;
        audio.join();

        const double audioSeconds = blocks.load() * blockSize / rate;
        state.counters["audio_cpu_ms_per_audio_s"] = 1000.0 * audioCpu.load() / audioSeconds;
        state.counters["message_cpu_ms_per_s"] = 1000.0 * messageCpu / wall;
    }

    editor.reset();
    processor.releaseResources();
}
} // namespace

BENCHMARK (editorCost)->ArgName ("editor_open")->Arg (0)->Arg (1)->Iterations (1)->Repetitions (3)->Unit (benchmark::kMillisecond);

#pragma once

#include "AudioThreadWatch.h"
#include "data/ResourceRoots.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The built bundle's factory content, and a user folder of our own for the test's lifetime.
struct ValidationFolders
{
    juce::TemporaryFile userRoot { "orvane-validation" };
    juce::File factory = juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources");
    ScopedResourceRoots roots { factory, userRoot.getFile() };

    ValidationFolders() { userRoot.getFile().createDirectory(); }
    ~ValidationFolders() { userRoot.getFile().deleteRecursively(); }
};

// Random test material: a noise modulator, note events and parameter values.
struct ValidationSignals
{
    juce::Random random;

    explicit ValidationSignals (int seed) : random (seed) {}

    void fillNoise (juce::AudioBuffer<float>& buffer, int inputChannels, float level)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, c < inputChannels ? level * (2.0f * random.nextFloat() - 1.0f) : 0.0f);
    }

    // Starts or stops a random note at a random position, now and then.
    void addNotes (juce::MidiBuffer& midi, int numSamples, std::array<bool, 128>& down, float chance)
    {
        if (random.nextFloat() >= chance)
            return;

        const int note = 36 + random.nextInt (48);
        const int at = random.nextInt (juce::jmax (1, numSamples));

        if (down[(size_t) note])
            midi.addEvent (juce::MidiMessage::noteOff (1, note), at);
        else
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127))), at);

        down[(size_t) note] = ! down[(size_t) note];
    }

    // A random table index other than the MPE switch.
    int parameterIndex()
    {
        const int i = random.nextInt (kNumParameters - 1);
        return i >= ParamIndex::mpeEnable ? i + 1 : i;
    }
};

inline float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = std::abs (b.getSample (c, i));
            peak = std::isfinite (x) ? std::max (peak, x) : std::numeric_limits<float>::infinity();
        }

    return peak;
}

// An audio thread for the test's lifetime: blocks of 256 samples with noise on the modulator
// and random notes, into any processor (ours, or a hosted instance, which locks on its own),
// noting whether any output went non-finite or out of bounds.
class BackgroundAudio
{
public:
    BackgroundAudio (juce::AudioProcessor& processor, int seed, bool takeCallbackLock)
        : thread ([this, &processor, seed, takeCallbackLock]
          {
              ValidationSignals signals (seed);
              std::array<bool, 128> down {};
              juce::AudioBuffer<float> buffer (2, 256);
              juce::MidiBuffer midi;

              while (! stop)
              {
                  signals.fillNoise (buffer, 2, 0.3f);
                  midi.clear();
                  signals.addNotes (midi, 256, down, 0.2f);

                  if (takeCallbackLock) // as a VST3 host's wrapper does around our processBlock
                  {
                      const juce::ScopedLock lock (processor.getCallbackLock());
                      processor.processBlock (buffer, midi);
                  }
                  else
                  {
                      processor.processBlock (buffer, midi);
                  }

                  if (! (peakOf (buffer) < 1.0e3f))
                      healthy = false;

                  ++blocks;
              }
          })
    {
    }

    ~BackgroundAudio() { finish(); }

    // Waits until `count` more blocks have ended; false if they have not within the deadline.
    bool waitForBlocks (int count)
    {
        const int target = blocks.load() + count;
        return waiting::waitUntil ([&] { return blocks.load() >= target; });
    }

    // Stops the thread; true when every block stayed finite and bounded.
    bool finish()
    {
        stop = true;

        if (thread.joinable())
            thread.join();

        return healthy;
    }

private:
    std::atomic<bool> stop { false }, healthy { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

// One cell of the rate × block-size matrix; block 0 means varying sizes up to 1024.
struct MatrixCase { double rate; int block; };

inline std::vector<MatrixCase> allMatrixCases()
{
    std::vector<MatrixCase> cases;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 64, 256, 1024, 0 })
            cases.push_back ({ rate, block });

    return cases;
}

inline std::string matrixCaseName (const testing::TestParamInfo<MatrixCase>& info)
{
    return std::to_string ((int) info.param.rate) + "Hz_" + (info.param.block > 0 ? std::to_string (info.param.block) : "varying");
}

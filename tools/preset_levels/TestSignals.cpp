#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

namespace
{
const char* const phrase = "Orvane is a vocoder. Every word you say becomes a chord that sings.";
}

juce::AudioBuffer<float> makeSpokenPhrase (double sampleRate, juce::String& error)
{
    // The program is found on the PATH and given its arguments one by one: no shell. The file
    // name holds the process ID, as test processes run side by side.
    const auto wavFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("orvane_phrase_" + juce::String ((int) ::getpid()), ".wav", false);
    juce::ChildProcess espeak;
    juce::AudioBuffer<float> result;

    if (! espeak.start (juce::StringArray { "espeak-ng", "-s", "140", "-w", wavFile.getFullPathName(), phrase })
        || ! espeak.waitForProcessToFinish (60000) || espeak.getExitCode() != 0)
    {
        error = "espeak-ng could not speak the test phrase (scripts/setup.sh installs it)";
        wavFile.deleteFile();
        return result;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
    {
        error = "espeak-ng wrote no readable WAV file";
        wavFile.deleteFile();
        return result;
    }

    // A few zeros after the end: the interpolator reads a little past its last output.
    juce::AudioBuffer<float> spoken (1, (int) reader->lengthInSamples + 8);
    spoken.clear();
    reader->read (&spoken, 0, (int) reader->lengthInSamples, 0, true, false);
    const double ratio = reader->sampleRate / sampleRate;
    reader.reset();
    wavFile.deleteFile();

    if (std::abs (ratio - 1.0) < 1.0e-9)
        return spoken;

    result.setSize (1, (int) ((spoken.getNumSamples() - 8) / ratio));
    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, spoken.getReadPointer (0), result.getWritePointer (0), result.getNumSamples());
    return result;
}

juce::AudioBuffer<float> makeNoise (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> noise (1, (int) (sampleRate * seconds));
    juce::Random random (20240);
    const float amplitude = juce::Decibels::decibelsToGain (-20.0f) * std::sqrt (3.0f); // uniform: RMS = a / sqrt 3

    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return noise;
}

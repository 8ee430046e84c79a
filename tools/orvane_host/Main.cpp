// orvane_host: renders a VST3 instrument offline.
//
//   orvane_host --plugin Orvane.vst3 --out out.wav [--modulator speech.wav]
//               [--midi song.mid | --chord 57,60,64] [--seconds 4] [--rate 48000] [--block 256]
//
// Without --midi the chord is held from the start for the whole render but the last half
// second. Prints the output peak, the realtime factor and the worst block.

#include "HostSession.h"

namespace
{
juce::MidiBuffer readMidiFile (const juce::File& file, double sampleRate, juce::String& error)
{
    juce::MidiBuffer result;
    juce::FileInputStream in (file);
    juce::MidiFile midiFile;

    if (! in.openedOk() || ! midiFile.readFrom (in))
    {
        error = "Cannot read MIDI file: " + file.getFullPathName();
        return result;
    }

    midiFile.convertTimestampTicksToSeconds();

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (auto* event : *midiFile.getTrack (t))
            if (! event->message.isMetaEvent())
                result.addEvent (event->message, (int) std::round (event->message.getTimeStamp() * sampleRate));

    return result;
}

juce::String argument (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {})
{
    const int i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto pluginPath = argument (args, "--plugin");
    const auto outPath = argument (args, "--out");

    if (pluginPath.isEmpty() || outPath.isEmpty())
    {
        std::fprintf (stderr, "usage: orvane_host --plugin <bundle.vst3> --out <out.wav> [--modulator <audio>] "
                              "[--midi <file.mid> | --chord 57,60,64] [--seconds 4] [--rate 48000] [--block 256]\n");
        return 2;
    }

    const double rate = argument (args, "--rate", "48000").getDoubleValue();
    const int block = argument (args, "--block", "256").getIntValue();
    const double seconds = argument (args, "--seconds", "4").getDoubleValue();
    const int numSamples = (int) (seconds * rate);

    HostSession session;
    auto error = session.load (juce::File::getCurrentWorkingDirectory().getChildFile (pluginPath), rate, block);

    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    juce::AudioBuffer<float> modulator;
    const auto modulatorPath = argument (args, "--modulator");

    if (modulatorPath.isNotEmpty())
    {
        error = HostSession::readAudioFile (juce::File::getCurrentWorkingDirectory().getChildFile (modulatorPath), rate, modulator);

        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            return 1;
        }
    }

    juce::MidiBuffer midi;
    const auto midiPath = argument (args, "--midi");

    if (midiPath.isNotEmpty())
    {
        midi = readMidiFile (juce::File::getCurrentWorkingDirectory().getChildFile (midiPath), rate, error);

        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            return 1;
        }
    }
    else
    {
        const int release = juce::jmax (0, numSamples - (int) (0.5 * rate));

        for (auto& token : juce::StringArray::fromTokens (argument (args, "--chord", "57,60,64"), ",", {}))
        {
            const int note = juce::jlimit (0, 127, token.getIntValue());
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), release);
        }
    }

    auto result = session.render (modulator, midi, numSamples);
    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    error = HostSession::writeWav (outFile, result.audio, rate);

    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    const float peak = result.audio.getMagnitude (0, result.audio.getNumSamples());
    std::printf ("wrote %s\n", outFile.getFullPathName().toRawUTF8());
    std::printf ("peak %.1f dBFS, %.2f s of audio in %.3f s of processing: realtime factor %.1fx, "
                 "%.2f ms CPU per second of audio, worst block %.1f%% of its period\n",
                 juce::Decibels::gainToDecibels (peak, -200.0f), result.seconds, result.cpuSeconds,
                 result.cpuSeconds > 0.0 ? result.seconds / result.cpuSeconds : 0.0,
                 1000.0 * result.cpuSeconds / juce::jmax (1.0e-9, result.seconds),
                 100.0 * result.worstBlockSeconds / (block / rate));

    return 0;
}

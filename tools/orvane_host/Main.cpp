// orvane_host: renders a VST3 instrument offline (see hostUsage for every option).
//
//   orvane_host --plugin Orvane.vst3 --out out.wav [--modulator speech.wav]
//               [--midi song.mid | --chord 57,60,64] [--seconds 4] [--rate 48000] [--block 256]
//               [--state saved.xml] [--preset "Factory/Leads/Clear Voice"] [--set OutputGain=0.5 ...]
//
// Without --midi the chord is held from the start for the whole render but the last half
// second. Prints the output peak, the realtime factor and the worst block.

#include "HostOptions.h"
#include "HostSession.h"
#include "ParameterSetting.h"

namespace
{
// Merges every track into one buffer, drops meta events such as tempo and track names, and turns
// each time into a sample position, rounded. For example, an event at 0.5 s at 48000 Hz lands on
// sample 24000. On failure it sets error and returns an empty buffer, so the caller checks the
// error and not the buffer.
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

    // This must run before the loop so that the timestamps read there are seconds taken through
    // the file's tempo map, not raw ticks.
    midiFile.convertTimestampTicksToSeconds();

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (auto* event : *midiFile.getTrack (t))
            if (! event->message.isMetaEvent())
                result.addEvent (event->message, (int) std::round (event->message.getTimeStamp() * sampleRate));

    return result;
}

// Reports a failure after the options were accepted and exits with 1, which keeps it apart from
// the 2 that main returns for bad options.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "orvane_host: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's message manager must exist while a plug-in is loaded and run, so the initialiser
    // lives for the whole of main.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    HostOptions options;
    juce::String error;

    // Bad options print the error and the usage, then exit with 2.
    if (! parseHostOptions (args, options, error))
    {
        std::fprintf (stderr, "orvane_host: %s\n\n%s", error.toRawUTF8(), hostUsage);
        return 2;
    }

    if (options.help)
    {
        std::printf ("%s", hostUsage);
        return 0;
    }

    // Every setting is checked before the plug-in loads, so a typo costs no load time.
    std::vector<ParameterSetting> settings;

    for (const auto& text : options.settings)
    {
        ParameterSetting setting;

        if (! parseParameterSetting (text, setting, error))
            return fail (error);

        settings.push_back (setting);
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const double rate = options.rate;
    const int block = options.block;
    // The length is at least one sample, so --seconds 0 still renders a single sample. For
    // example, 4 s at 48000 Hz gives 192000 samples.
    const int numSamples = juce::jmax (1, (int) (options.seconds * rate));

    HostSession session;
    // Relative paths here and below are resolved against the working directory.
    error = session.load (cwd.getChildFile (options.plugin), rate, block);

    if (error.isNotEmpty())
        return fail (error);

    // Listing presets stops right after the load, so no state, preset, setting or render applies.
    if (options.listPresets)
    {
        for (const auto& name : session.getPresetNames())
            std::printf ("%s\n", name.toRawUTF8());

        return 0;
    }

    // The steps run as state, then preset, then settings, so a preset overrides the restored state
    // and each --set overrides both.
    if (options.stateIn.isNotEmpty())
        if (error = session.restoreState (cwd.getChildFile (options.stateIn)); error.isNotEmpty())
            return fail (error);

    if (options.preset.isNotEmpty())
    {
        juce::String chosen;

        if (error = session.selectPreset (options.preset, chosen); error.isNotEmpty())
            return fail (error);

        std::printf ("preset %s\n", chosen.toRawUTF8());
    }

    for (const auto& setting : settings)
        if (error = session.applySetting (setting); error.isNotEmpty())
            return fail (error);

    // The state is saved after every setting is applied and before rendering, so the file holds
    // the combined result.
    if (options.stateOut.isNotEmpty())
        if (error = session.saveState (cwd.getChildFile (options.stateOut)); error.isNotEmpty())
            return fail (error);

    juce::AudioBuffer<float> modulator;

    // The modulator is resampled to the session rate. Without one it stays empty, and render then
    // feeds the plug-in silence.
    if (options.modulator.isNotEmpty())
        if (error = HostSession::readAudioFile (cwd.getChildFile (options.modulator), rate, modulator); error.isNotEmpty())
            return fail (error);

    juce::MidiBuffer midi;

    if (options.midi.isNotEmpty())
    {
        midi = readMidiFile (cwd.getChildFile (options.midi), rate, error);

        if (error.isNotEmpty())
            return fail (error);
    }
    else
    {
        // Each note-off falls half a second before the end. For example, 4 s at 48000 Hz gives
        // 192000 - 24000 = 168000. Renders shorter than half a second release at sample 0,
        // together with the note-on.
        const int release = juce::jmax (0, numSamples - (int) (0.5 * rate));

        // Each token must be a whole number from 0 to 127, so "60.5" or "128" fails the whole
        // chord.
        for (auto& token : juce::StringArray::fromTokens (options.chord, ",", {}))
        {
            double note = 0.0;

            if (! parseNumber (token.trim(), note) || note < 0.0 || note > 127.0 || note != std::floor (note))
                return fail ("--chord takes MIDI note numbers from 0 to 127 separated by commas, not \"" + options.chord + "\"");

            // Every chord note starts at sample 0 on channel 1 with velocity 100.
            midi.addEvent (juce::MidiMessage::noteOn (1, (int) note, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, (int) note), release);
        }
    }

    auto result = session.render (modulator, midi, numSamples);
    const auto outFile = cwd.getChildFile (options.out);

    if (error = HostSession::writeWav (outFile, result.audio, rate); error.isNotEmpty())
        return fail (error);

    // The peak is taken over both output channels. Decibels are floored at -200, so silence prints
    // -200 dBFS and not minus infinity.
    const float peak = result.audio.getMagnitude (0, result.audio.getNumSamples());
    std::printf ("wrote %s\n", outFile.getFullPathName().toRawUTF8());
    // For example, 4 s rendered in 0.2 s gives a 20x realtime factor and 50 ms of CPU per audio
    // second. With 256-sample blocks at 48000 Hz the period is 5.33 ms, so a worst block of 1.07
    // ms shows as 20%. The guards keep a zero time from dividing.
    std::printf ("peak %.1f dBFS, %.2f s of audio in %.3f s of processing: realtime factor %.1fx, "
                 "%.2f ms CPU per second of audio, worst block %.1f%% of its period\n",
                 juce::Decibels::gainToDecibels (peak, -200.0f), result.seconds, result.cpuSeconds,
                 result.cpuSeconds > 0.0 ? result.seconds / result.cpuSeconds : 0.0,
                 1000.0 * result.cpuSeconds / juce::jmax (1.0e-9, result.seconds),
                 100.0 * result.worstBlockSeconds / (block / rate));

    return 0;
}

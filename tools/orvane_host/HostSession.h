#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

struct ParameterSetting;

// Loads a VST3 plug-in through JUCE's own hosting and renders it offline: a modulator
// signal on the main input, MIDI notes in, stereo audio out.
class HostSession
{
public:
    struct RenderResult
    {
        juce::AudioBuffer<float> audio;
        double seconds = 0.0;         // rendered audio length
        double cpuSeconds = 0.0;      // wall time spent inside processBlock
        double worstBlockSeconds = 0.0;
    };

    // Returns an error text, or empty on success.
    juce::String load (const juce::File& bundle, double sampleRate, int blockSize);

    juce::AudioPluginInstance* getInstance() noexcept { return instance.get(); }

    // The plug-in's programs as "Bank/Name", one per preset.
    juce::StringArray getPresetNames();

    // Each returns an error text, or empty on success. They run after load(), in this order
    // when combined: a saved state, then a preset (as "Bank/Name" or a name alone), then
    // parameter values.
    juce::String restoreState (const juce::File& stateFile);
    juce::String selectPreset (const juce::String& name, juce::String& chosen); // chosen: its "Bank/Name"
    juce::String applySetting (const ParameterSetting& setting);
    juce::String saveState (const juce::File& stateFile);

    // Renders numSamples with the given modulator (mono or stereo, looped when shorter; may be
    // empty) and the MIDI events (timestamps in samples). A program change among them selects
    // the plug-in's program of that number before the block that holds it.
    RenderResult render (const juce::AudioBuffer<float>& modulator, const juce::MidiBuffer& midi, int numSamples);

    static juce::String readAudioFile (const juce::File& file, double targetRate, juce::AudioBuffer<float>& out);
    static juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

private:
    void flushParameters();

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double rate = 48000.0;
    int block = 256;
};

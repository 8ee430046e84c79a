#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class OrvaneAudioProcessor;
class ScopedResourceRoots;

// Renders the factory presets of a built bundle through the plug-in's processor, each in a
// fresh instance (no tail of the one before), as a host would play them: the preset loaded
// as a program, a modulator on the "Modulator" input, a chord held for the modulator's length
// and released, then the tail. The user folder is a temporary one, removed afterwards.
class FactoryPresetRenderer
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    explicit FactoryPresetRenderer (const juce::File& bundle);
    ~FactoryPresetRenderer();

    // Empty when the bundle's factory preset bank was found and verified.
    juce::String getError() const { return error; }

    int getNumPresets() const;
    juce::String getPresetName (int index) const;
    bool playsLiveInput (int index) const; // "VocSource" 0: the modulator input drives it

    // Stereo output: the chord (MIDI notes, velocity 0 to 1) from the first sample for as long
    // as the modulator lasts, then `tailSeconds` after the release. Empty when the preset
    // cannot be loaded.
    juce::AudioBuffer<float> render (int index, const std::vector<int>& notes, float velocity,
                                     const juce::AudioBuffer<float>& modulator, double tailSeconds = 1.0) const;

private:
    juce::File userFolder;
    std::unique_ptr<ScopedResourceRoots> roots;
    std::unique_ptr<OrvaneAudioProcessor> catalogue; // holds the shared preset store
    int bank = -1;
    juce::String error;
};

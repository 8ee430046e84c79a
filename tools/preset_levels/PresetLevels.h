#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class FactoryPresetRenderer;

// What one factory preset measures. Levels are of both output channels together.
struct PresetLevels
{
    juce::String name;
    bool liveInput = false;
    double speechRmsDb = -200.0;  // the spoken phrase, 4-note chord at velocity 0.8
    double noiseRmsDb = -200.0;   // noise at -20 dBFS RMS, the same chord
    double loudestPeak = 0.0;     // largest sample of the 8-note chord at velocity 1.0, speech or noise
    double intelligibility = 0.0; // envelopeCorrelation of the phrase's render; live-input presets only
};

// The chords: A minor, 57 60 64 69 at velocity 0.8, and over three octaves, eight notes at 1.0.
extern const std::vector<int> fourNoteChord, eightNoteChord;

// Renders and measures every factory preset with the spoken phrase and noise. Empty, with a
// message, when the phrase cannot be made or a preset cannot be loaded.
std::vector<PresetLevels> measureFactoryPresets (const FactoryPresetRenderer& renderer, juce::String& error);

// A table for people ("Init" is the reference of the level column) and one line per preset
// for programs (tab-separated: name, live 1/0, speech RMS dB, noise RMS dB, peak, figure).
juce::String formatTable (const std::vector<PresetLevels>& presets);
juce::String formatTabSeparated (const std::vector<PresetLevels>& presets);

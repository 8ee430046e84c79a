#pragma once

#include <juce_core/juce_core.h>

// What the command line asks orvane_host to do.
struct HostOptions
{
    juce::String plugin, out, modulator, midi, chord { "57,60,64" };
    juce::String preset;           // "Bank/Name", or a preset's name alone
    juce::StringArray settings;    // "ID=VALUE", applied in order after the state and the preset
    juce::String stateIn, stateOut;
    double seconds = 4.0, rate = 48000.0;
    int block = 256;
    bool listPresets = false, help = false;
};

// Reads the arguments (without the program name). False, with a message, for an unknown
// option, an option without its value, a single option given twice, or a number out of range.
bool parseHostOptions (const juce::StringArray& args, HostOptions& options, juce::String& error);

extern const char* const hostUsage;

// A decimal number written in full (sign, digits, point, exponent) and nothing else, finite.
bool parseNumber (const juce::String& text, double& value);

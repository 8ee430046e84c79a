#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The built Orvane.vst3 loaded through JUCE's own VST3 hosting, as a host sees it.
struct HostedPlugin
{
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    explicit HostedPlugin (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, ORVANE_TEST_BUNDLE);

        if (types.isEmpty())
        {
            error = "no plug-in in " + juce::String (ORVANE_TEST_BUNDLE);
            return;
        }

        description = *types[0];
        instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    }
};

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

// The plug-in's own state inside what JUCE's VST3 host keeps (the component's state, base64
// in the host's XML), as a value tree; invalid when it cannot be read.
inline juce::ValueTree stateInsideHostBlob (const juce::MemoryBlock& block)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock component;
    component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

inline juce::ValueTree hostedPluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return stateInsideHostBlob (block);
}

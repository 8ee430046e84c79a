#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>
#include <utility>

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

// The component's own state inside what JUCE's VST3 host keeps, as IComponent::getState wrote it.
inline juce::MemoryBlock componentStateInsideHostBlob (const juce::MemoryBlock& block)
{
    juce::MemoryBlock component;

    if (const auto host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        if (auto* element = host->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());

    return component;
}

inline juce::ValueTree hostedPluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return stateInsideHostBlob (block);
}

// A parameter's value as the plug-in's state stores it.
inline float storedValue (const juce::ValueTree& state, const juce::String& id)
{
    return (float) state.getChildWithProperty ("id", id)["value"];
}

// Runs `work` on a thread of its own and waits for it: the host's audio thread, as in a host
// whose message thread (this one, in a test) does not process audio. The plug-in goes on treating
// a thread that has processed samples as an audio thread, and remembers one that made any process
// call: process calls of the bundle never run on the test program's main thread, which stands for
// the host's message thread in every test of the run.
template <typename Work>
void onAudioThread (Work&& work)
{
    std::thread audio (std::forward<Work> (work));
    audio.join();
}

// Blocks of 256 silent samples through the instance, on an audio thread of the host's; none
// means one call without samples (as a host makes to hand parameter changes over).
inline void processBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    onAudioThread ([&plugin, blocks]
    {
        juce::AudioBuffer<float> buffer (2, blocks > 0 ? 256 : 0);
        juce::MidiBuffer midi;

        for (int b = 0; b < juce::jmax (1, blocks); ++b)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
    });
}

// The instance's parameter with that name, or none.
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

// A host blob of JUCE's VST3 host (as getStateInformation gives it) with one property of the
// plug-in's own state inside changed; empty when the blob cannot be read.
inline juce::MemoryBlock hostBlobWith (const juce::MemoryBlock& block, const juce::Identifier& property, const juce::var& value)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto state = stateInsideHostBlob (block);

    if (host == nullptr || host->getChildByName ("IComponent") == nullptr || ! state.isValid())
        return {};

    state.setProperty (property, value, nullptr);
    juce::MemoryBlock inner;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), inner);
    auto* component = host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (inner.toBase64Encoding());

    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*host, changed);
    return changed;
}

// Gives the instance its own saved state with another chain, as a host restoring a project;
// whether the instance's state then holds that chain.
inline bool restoreChain (juce::AudioPluginInstance& instance, const juce::String& chain)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    const auto restored = hostBlobWith (block, "fxChain", chain);

    if (restored.isEmpty())
        return false;

    instance.setStateInformation (restored.getData(), (int) restored.getSize());
    return hostedPluginState (instance)["fxChain"].toString() == chain;
}

// The change gestures and value changes a host parameter reports.
struct HostGestures : juce::AudioProcessorParameter::Listener
{
    explicit HostGestures (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostGestures() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> values { 0 }, begins { 0 }, ends { 0 };
};

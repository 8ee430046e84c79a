/*
 * Converts between state files and the blob JUCE's VST3 host saves. That blob is a VST3PluginState
 * XML element whose IComponent child holds the plug-in's binary XML as base64. Reading takes
 * binary XML, XML text, or a whole host blob, unwraps it down to the PARAMS tree, and then builds
 * a new host blob around it. Writing unwraps the blob and stores PARAMS as XML text.
 */
#include "StateFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// The size is checked before the whole file is read into memory.
constexpr juce::int64 maximumStateBytes = 64 * 1024 * 1024;
const char* const hostTag = "VST3PluginState";
const char* const componentTag = "IComponent";
const char* const stateTag = "PARAMS";

// The component's state inside a host blob, as XML.
std::unique_ptr<juce::XmlElement> pluginStateOf (const juce::XmlElement& host)
{
    // A blob without the component child gives no state.
    auto* component = host.getChildByName (componentTag);

    if (component == nullptr)
        return {};

    juce::MemoryBlock data;

    if (! data.fromBase64Encoding (component->getAllSubText().trim()))
        return {};

    // The plug-in's binary XML comes first; JUCE's wrapper appends data of its own after it.
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}
} // namespace

bool readStateFile (const juce::File& file, juce::MemoryBlock& hostState, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "No state file: " + file.getFullPathName();
        return false;
    }

    if (file.getSize() > maximumStateBytes)
    {
        error = "The state file is too large to be a plug-in state: " + file.getFullPathName();
        return false;
    }

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
    {
        error = "Cannot read the state file: " + file.getFullPathName();
        return false;
    }

    // Binary XML is tried first; when that fails, the same bytes are parsed as XML text.
    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (xml == nullptr)
        xml = juce::parseXML (data.toString());

    // A host blob is unwrapped to its PARAMS tree; any other element goes straight to the tag
    // check.
    if (xml != nullptr && xml->hasTagName (hostTag))
        xml = pluginStateOf (*xml);

    if (xml == nullptr || ! xml->hasTagName (stateTag))
    {
        error = "The file holds no Orvane state: " + file.getFullPathName();
        return false;
    }

    // The new blob carries only PARAMS in its component child, so nothing else that a saved host
    // blob held is restored.
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*xml, component);
    juce::XmlElement host (hostTag);
    host.createNewChildElement (componentTag)->addTextElement (component.toBase64Encoding());
    hostState.reset();
    juce::AudioProcessor::copyXmlToBinary (host, hostState);
    return true;
}

std::unique_ptr<juce::XmlElement> pluginStateInHostState (const juce::MemoryBlock& hostState)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    return host != nullptr && host->hasTagName (hostTag) ? pluginStateOf (*host) : nullptr;
}

// Writes only the unwrapped PARAMS tree as text, replacing any existing file.
bool writeStateFile (const juce::File& file, const juce::MemoryBlock& hostState, juce::String& error)
{
    const auto state = pluginStateInHostState (hostState);

    if (state == nullptr)
    {
        error = "The plug-in gave no state to save";
        return false;
    }

    if (! file.replaceWithText (state->toString()))
    {
        error = "Cannot write the state file: " + file.getFullPathName();
        return false;
    }

    return true;
}

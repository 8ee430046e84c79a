#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// State files for orvane_host: the plug-in's own state, its "PARAMS" tree written as XML text
// (readable, and editable by hand). Reading also takes that tree as JUCE binary XML (what the
// plug-in itself saves) and the blob JUCE's VST3 host keeps. Both functions convert between
// the file and the blob a hosted VST3 instance saves and restores.

// False, with a message, when the file cannot be read, is larger than a state can be, or
// holds no Orvane state.
bool readStateFile (const juce::File& file, juce::MemoryBlock& hostState, juce::String& error);

// False, with a message, when the blob holds no plug-in state or the file cannot be written.
bool writeStateFile (const juce::File& file, const juce::MemoryBlock& hostState, juce::String& error);

// The plug-in's own state inside a hosted instance's blob, or none.
std::unique_ptr<juce::XmlElement> pluginStateInHostState (const juce::MemoryBlock& hostState);

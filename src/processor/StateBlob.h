#pragma once

#include <juce_core/juce_core.h>

// The host hands the plug-in a state blob from anywhere (old projects, other machines, a
// damaged file). JUCE's XML reader runs past the end on malformed UTF-8 and recurses once per
// nested element, so the blob is checked first: JUCE's binary-XML header, a length inside the
// blob, valid UTF-8, and at most a shallow nesting of elements (the state is two levels deep).
// Returns null for anything else.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The host hands the plug-in a state blob from anywhere (old projects, other machines, a
// damaged file). JUCE's XML reader runs past the end on malformed UTF-8 and recurses once per
// nested element, so the blob is checked first: JUCE's binary-XML header, a length inside the
// blob, valid UTF-8, and at most a shallow nesting of elements (the state is two levels deep).
// Returns null for anything else.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// The XML holds every value as text, which the value tree state would hand to JUCE's
// text-to-number conversion. Each parameter record's "value" becomes a number first
// (numberFromText), a finite one limited to what a float holds (its range's end is then what
// the parameter takes), an infinite one kept as it reads (the range's end too); one that is no
// number (NaN) is removed, so the parameter takes its default as for a missing value.
void screenParameterValues (juce::ValueTree& state);

// A root property read as a whole number without JUCE's text conversion; nothing when it is
// missing, not a whole number or beyond an int.
std::optional<int> stateInteger (const juce::ValueTree& state, const juce::Identifier& key);

// A root property read as a flag the way juce::var reads one (a non-zero integer, or "true"),
// without JUCE's text conversion; false when missing.
bool stateFlag (const juce::ValueTree& state, const juce::Identifier& key);

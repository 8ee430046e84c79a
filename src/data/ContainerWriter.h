#pragma once

#include "ResourceItem.h"

// Writes the items, in order, as a new resource container replacing `target`. The content
// goes to a ".tmp" sibling first and replaces the target only once it is complete on disk:
// on failure the target is left exactly as it was and `error` receives the message.
// Does not create folders.
bool writeContainerFile (const juce::File& target, const juce::Array<ResourceItem>& items, juce::String& error);

// The sibling the new content is written to: the target's name without its last extension,
// then ".tmp".
juce::File getContainerTempFile (const juce::File& target);

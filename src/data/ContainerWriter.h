#pragma once

#include "ResourceItem.h"

// Writes the items, in order, as a new resource container replacing `target`. The content
// goes to a temporary file in the target's folder first, created exclusively under a name no
// other file has ("<target name without extension>.<random>.tmp"), so a rewrite never
// replaces or appends to a file it did not make; the temporary file replaces the target only
// once it is complete on disk. On failure the target is left exactly as it was, the temporary
// file is removed and `error` receives the message. Entries stored in another file
// (ResourceItem::storedIn) are copied from there as they are written, never held whole.
// Does not create folders.
bool writeContainerFile (const juce::File& target, const juce::Array<ResourceItem>& items, juce::String& error);

// Whether `file` is a temporary file of a rewrite of `target` (one of the names above).
bool isContainerTempFileOf (const juce::File& file, const juce::File& target);

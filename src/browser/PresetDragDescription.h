#pragma once

#include <juce_core/juce_core.h>

// What a folder or preset row hands to a drag: {"type": "folder" or "preset", "bank": the bank
// index, then "path": the folder path or "preset": the preset index}. Bank rows are not dragged.
struct PresetDragDescription
{
    bool isFolder = false;
    int bank = -1, preset = -1;
    juce::String path;

    static juce::var makeFolder (int bankIndex, const juce::String& folderPath);
    static juce::var makePreset (int bankIndex, int presetIndex);

    // False for anything that is not a description of a preset or folder row.
    static bool parse (const juce::var& description, PresetDragDescription& result);
};

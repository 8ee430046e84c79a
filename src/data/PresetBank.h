#pragma once

#include "PresetSlot.h"
#include "ResourceFile.h"
#include "ResourceItem.h"

#include <vector>

// One preset bank file: a "__PRESET_META__" entry naming the bank and listing its presets and
// folders, and one JSON entry per preset ("preset_000", "preset_001", ...). Presets are
// parsed when first read and cached; every write stores the whole bank again.
class PresetBank
{
public:
    static constexpr const char* metadataEntry = "__PRESET_META__";

    juce::String displayName;
    juce::String path;             // full path of the bank file
    ResourceFile file;             // opened on `path`
    bool writable = false;
    std::vector<PresetSlot> presets;
    juce::StringArray folders;     // folder paths, no two equal
    std::vector<juce::var> parsed; // parallel to `presets`: void until read

    // "preset_" and the index, at least three digits.
    static juce::String presetEntryName (int index);

    // The file name a bank of that display name gets: every character that cannot stand in a
    // file name becomes "_", so the file always lies directly in its folder; ".orv" follows.
    static juce::String fileNameFor (const juce::String& bankName);

    // Reads "__PRESET_META__" of an opened container; false unless it is a JSON object.
    static bool readMetadata (const ResourceFile& container, juce::var& metadata);

    // The metadata object as written; "folder_names" only when there are folders.
    static juce::var makeMetadata (const juce::String& displayName, const std::vector<PresetSlot>& presets,
                                   const juce::StringArray& folders);

    int size() const noexcept { return (int) presets.size(); }
    juce::File getFile() const { return juce::File (path); }

    // Fills the preset and folder lists from the metadata; nothing is read yet.
    void readLists (const juce::var& metadata);

    // The parsed preset object, read and cached on first use; void when it cannot be read.
    juce::var readPreset (int index);

    void appendPreset (const juce::String& name, const juce::var& object);
    void removePreset (int index);

    // Replaces the cached object of a preset (and its name in the list).
    void setPreset (int index, const juce::String& name, const juce::var& object);

    // Writes the whole bank to `path`. A preset that cannot be parsed is copied through as it
    // is stored, so a write never loses one. Entry names change only when the write succeeded.
    bool write (juce::String& error);

    // The preset object with "name" set, other keys kept in order; the original is unchanged.
    static juce::var withName (const juce::var& object, const juce::String& name);

private:
    bool copyStoredPreset (int index, ResourceItem& item, juce::String& error) const;
};

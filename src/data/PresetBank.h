#pragma once

#include "PresetSlot.h"
#include "ResourceFile.h"
#include "ResourceItem.h"

#include <vector>

// One preset bank file: a "__PRESET_META__" entry naming the bank and listing its presets and
// folders, and one JSON entry per preset ("preset_000", "preset_001", ...). Presets are
// parsed when first read and cached; every write stores the whole bank again.
//
// The bank remembers which version of its file it read (the container's identity and
// directory, and the stored metadata). Another process may rewrite the file at any time: a
// preset not yet read is then looked up by name in the file as it is now, and before a
// change the store compares the file with what was read (matchesFileOnDisk) and reads the
// bank again when they differ, so nothing is ever copied from a directory that no longer
// fits the file.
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

    // Opens `file` on `path` and reads the metadata, opening again when another writer
    // replaced the file between the two. False with the container's message when the file
    // does not open; otherwise true, with `metadata` void unless it is a JSON object.
    bool open (juce::var& metadata, juce::String& openError);

    // Takes the display name (the file name without extension when the metadata has none)
    // and the lists from the metadata.
    void adoptMetadata (const juce::var& metadata);

    // True when the file on disk is still the version this bank was read from or last wrote.
    bool matchesFileOnDisk() const;

    // Reads the bank again from its file as it is now: name, lists and directory; the cache
    // and changes that never reached the file are dropped. False with a message when the
    // file no longer reads as a bank.
    bool reload (juce::String& error);

    // A preset's place by name: its full name and how many presets of the same name come
    // before it. Survives a reload in which other presets came or went.
    struct SlotKey
    {
        juce::String name;
        int occurrence = 0;
    };

    SlotKey keyOf (int index) const;
    int find (const SlotKey& key) const;

    // The metadata object as written; "folder_names" only when there are folders.
    static juce::var makeMetadata (const juce::String& displayName, const std::vector<PresetSlot>& presets,
                                   const juce::StringArray& folders);

    int size() const noexcept { return (int) presets.size(); }
    juce::File getFile() const { return juce::File (path); }

    // Fills the preset and folder lists from the metadata; nothing is read yet.
    void readLists (const juce::var& metadata);

    // The parsed preset object, read and cached on first use; void when it cannot be read.
    // Entries are decoded only up to the JSON size limit.
    juce::var readPreset (int index);

    void appendPreset (const juce::String& name, const juce::var& object);
    void removePreset (int index);

    // Replaces the cached object of a preset (and its name in the list).
    void setPreset (int index, const juce::String& name, const juce::var& object);

    // Writes the whole bank to `path`. A preset that cannot be parsed is copied through as it
    // is stored, so a write never loses one. Entry names change only when the write succeeded.
    // The caller holds the bank file's lock and has checked matchesFileOnDisk.
    bool write (juce::String& error);

    // The preset object with "name" set, other keys kept in order; the original is unchanged.
    static juce::var withName (const juce::var& object, const juce::String& name);

private:
    bool copyStoredPreset (int index, ResourceItem& item, juce::String& error) const;

    // The preset of that slot as the file now on disk stores it under its name; void when
    // the file no longer has it.
    juce::var readFromCurrentFile (int index) const;

    juce::MemoryBlock heldMetadata; // the metadata entry as stored in the version read
};

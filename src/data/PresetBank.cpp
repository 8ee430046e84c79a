/*
 * Keeps one preset bank in step with its container file. open and readMetadata load the metadata
 * entry, readLists turns it into the parallel presets and parsed vectors, and readPreset decodes
 * entries lazily. heldMetadata and the container's directory record the version read;
 * matchesFileOnDisk compares them with a fresh open. A failed preset read on a changed file falls
 * back to readFromCurrentFile, which finds the preset by its SlotKey. write gathers every item
 * before writing the whole container, then renumbers entry names and reopens.
 */
#include "PresetBank.h"

#include "ContainerWriter.h"
#include "SafeJson.h"

namespace
{
// The text's UTF-8 bytes, without a terminating zero.
juce::MemoryBlock utf8Block (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Only the part before the first dot counts, in upper case, so "con.orv" and "Com3.txt" match. COM
// and LPT need exactly one digit 1 to 9, so "COM10" and "COM0" do not.
bool isReservedDeviceName (const juce::String& fileName)
{
    // Windows opens a device for these names, whatever extension follows.
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    return (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem.length() == 4
           && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
}

// Longest stem kept: file systems limit a name to 255 bytes.
constexpr int maxFileStemBytes = 120;
} // namespace

// Index 7 gives "preset_007" and 1234 gives "preset_1234"; padding never shortens.
juce::String PresetBank::presetEntryName (int index)
{
    return "preset_" + juce::String (index).paddedLeft ('0', 3);
}

juce::String PresetBank::fileNameFor (const juce::String& bankName)
{
    juce::String stem;

    // Each control character, DEL, space or path or wildcard character becomes one "_": "My/Bank?"
    // gives "My_Bank_".
    for (auto p = bankName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool forbidden = c < 32 || c == 127 || juce::String (" /\\:*?\"<>|").containsChar (c);
        stem << (forbidden ? (juce::juce_wchar) '_' : c);
    }

    // Removing whole characters, not bytes, never splits a multi-byte character; the loop ends at
    // 120 UTF-8 bytes or fewer.
    while (stem.getNumBytesAsUTF8() > (size_t) maxFileStemBytes)
        stem = stem.dropLastCharacters (1);

    if (stem.isEmpty())
        stem = "UserBank";

    // The check runs on the final stem, so a trimmed name is tested as written; "CON" becomes
    // "_CON", which no longer matches.
    if (isReservedDeviceName (stem))
        stem = "_" + stem;

    return stem + ".orv";
}

bool PresetBank::readMetadata (const ResourceFile& container, juce::var& metadata)
{
    juce::MemoryBlock content;
    juce::var parsedMeta;

    // The entry is read up to maxJsonBytes and parsed with parseJsonSafely. `metadata` is assigned
    // only on success, so a failure leaves the caller's value unchanged.
    if (! container.readEntryAt (container.findEntry (metadataEntry), content, maxJsonBytes)
        || ! parseJsonSafely (content, parsedMeta) || ! jsonIsObject (parsedMeta))
        return false;

    metadata = parsedMeta;
    return true;
}

bool PresetBank::open (juce::var& metadata, juce::String& openError)
{
    metadata = juce::var();
    // Cleared first, so a failed open leaves no bytes from an older version for matchesFileOnDisk
    // to compare.
    heldMetadata.reset();

    // A rewrite by another process between opening and reading shows as a failed read of a
    // file that has changed: open the new version instead.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (! file.open (path, openError))
            return false;

        // The raw metadata bytes are kept even when they do not parse; matchesFileOnDisk compares
        // them later.
        file.readStoredAt (file.findEntry (metadataEntry), heldMetadata);

        // A file that has not changed since opening is simply unreadable, not mid-rewrite, so
        // retrying would not help.
        if (readMetadata (file, metadata) || ! file.hasChangedOnDisk())
            return true;
    }

    // After five attempts on a file that kept changing, the result is still true, with `metadata`
    // void from the reset above.
    return true;
}

void PresetBank::adoptMetadata (const juce::var& metadata)
{
    displayName = metadata.getProperty ("display_name", {}).toString();

    if (displayName.isEmpty())
        displayName = getFile().getFileNameWithoutExtension();

    readLists (metadata);
}

bool PresetBank::matchesFileOnDisk() const
{
    ResourceFile current;
    juce::String ignored;

    // A failed load or a different container identity already counts as a changed file.
    if (! file.isLoaded() || ! current.open (path, ignored) || current.getIdentity() != file.getIdentity())
        return false;

    const auto& held = file.getEntries();
    const auto& now = current.getEntries();

    if (held.size() != now.size())
        return false;

    // Every directory record must agree field by field and in order. The stored metadata bytes are
    // compared afterwards, since the same layout can hold different names.
    for (size_t i = 0; i < held.size(); ++i)
        if (! held[i].hasSameName (now[i]) || held[i].tag != now[i].tag || held[i].flags != now[i].flags
            || held[i].offset != now[i].offset || held[i].storedSize != now[i].storedSize
            || held[i].uncompressedSize != now[i].uncompressedSize)
            return false;

    juce::MemoryBlock metadataNow;
    current.readStoredAt (current.findEntry (metadataEntry), metadataNow);
    return metadataNow == heldMetadata;
}

bool PresetBank::reload (juce::String& error)
{
    juce::var metadata;
    juce::String openError;

    // A file that opens but whose metadata is not an object fails here as well.
    if (! open (metadata, openError) || ! jsonIsObject (metadata))
    {
        // The lists held do not belong to whatever is there now: nothing is read or copied
        // through this directory, and the next change tries again.
        file = ResourceFile();
        error = "Bank \"" + displayName + "\" was changed by another program and can no longer be read"
                + (openError.isNotEmpty() ? ": " + openError : juce::String ("."));
        return false;
    }

    adoptMetadata (metadata);
    return true;
}

// Counts earlier presets of the same name: with names A, B, A, index 2 gets ("A", 1). An index out
// of range yields an empty name with occurrence 0.
PresetBank::SlotKey PresetBank::keyOf (int index) const
{
    SlotKey key;

    if (index < 0 || index >= size())
        return key;

    key.name = presets[(size_t) index].name;

    for (int i = 0; i < index; ++i)
        if (presets[(size_t) i].name == key.name)
            ++key.occurrence;

    return key;
}

int PresetBank::find (const SlotKey& key) const
{
    int seen = 0;

    // seen counts only matching names and is compared before it increments, so ("A", 1) finds the
    // second "A"; -1 when there are fewer.
    for (int i = 0; i < size(); ++i)
        if (presets[(size_t) i].name == key.name && seen++ == key.occurrence)
            return i;

    return -1;
}

juce::var PresetBank::makeMetadata (const juce::String& name, const std::vector<PresetSlot>& slots,
                                    const juce::StringArray& folderPaths)
{
    juce::Array<juce::var> names;

    for (const auto& slot : slots)
        names.add (slot.name);

    auto* meta = new juce::DynamicObject();
    meta->setProperty ("display_name", name);
    meta->setProperty ("version", 1);
    meta->setProperty ("preset_names", names);

    if (! folderPaths.isEmpty())
    {
        juce::Array<juce::var> folderList;

        for (const auto& f : folderPaths)
            folderList.add (f);

        meta->setProperty ("folder_names", folderList);
    }

    return juce::var (meta);
}

void PresetBank::readLists (const juce::var& metadata)
{
    presets.clear();
    parsed.clear();
    folders.clear();

    // Each listed name gets the entry name of its position and a void cache slot, keeping presets
    // and parsed the same length. A missing or non-array list leaves the bank empty.
    if (const auto* names = metadata.getProperty ("preset_names", {}).getArray())
    {
        for (int i = 0; i < names->size(); ++i)
        {
            presets.push_back ({ names->getReference (i).toString(), presetEntryName (i) });
            parsed.emplace_back();
        }
    }

    if (const auto* folderList = metadata.getProperty ("folder_names", {}).getArray())
        for (const auto& f : *folderList)
            folders.addIfNotAlreadyThere (f.toString());
}

juce::var PresetBank::readPreset (int index)
{
    if (index < 0 || index >= size())
        return {};

    // A cached object is returned as it is, including one set by appendPreset or setPreset.
    if (jsonIsObject (parsed[(size_t) index]))
        return parsed[(size_t) index];

    const auto& entryName = presets[(size_t) index].entryName;

    // A preset appended since the last write has no entry name, so only its cached object exists.
    if (entryName.isEmpty())
        return {};

    juce::MemoryBlock content;
    juce::var object;

    if (! file.readEntryAt (file.findEntry (entryName), content, maxJsonBytes) || content.isEmpty()
        || ! parseJsonSafely (content, object) || ! jsonIsObject (object))
    {
        // Another process rewrote the file since it was read: the entry names of the held
        // directory no longer say which preset is where.
        if (file.isLoaded() && file.hasChangedOnDisk())
            return readFromCurrentFile (index);

        return {};
    }

    // Only a parsed object is cached, so a failed read is tried again on the next call.
    parsed[(size_t) index] = object;
    return object;
}

juce::var PresetBank::readFromCurrentFile (int index) const
{
    const auto key = keyOf (index);
    ResourceFile current;
    juce::String ignored;
    juce::var metadata;

    if (! current.open (path, ignored) || ! readMetadata (current, metadata))
        return {};

    const auto* names = metadata.getProperty ("preset_names", {}).getArray();

    if (names == nullptr)
        return {};

    // Uses the same counting as find on the current file's list. Only the first slot that matches
    // the key is read; a failed read stops the search instead of trying a later slot.
    for (int i = 0, seen = 0; i < names->size(); ++i)
    {
        if (names->getReference (i).toString() != key.name || seen++ != key.occurrence)
            continue;

        juce::MemoryBlock content;
        juce::var object;

        // The entry name comes from the position in the current file, which may differ from the
        // held index.
        if (current.readEntryAt (current.findEntry (presetEntryName (i)), content, maxJsonBytes)
            && parseJsonSafely (content, object) && jsonIsObject (object))
            return object;

        break;
    }

    return {};
}

void PresetBank::appendPreset (const juce::String& name, const juce::var& object)
{
    // The empty entry name marks a preset that exists only in memory until write.
    presets.push_back ({ name, {} });
    parsed.push_back (object);
}

void PresetBank::removePreset (int index)
{
    if (index < 0 || index >= size())
        return;

    // Later presets keep their old entry names, which still point at their stored entries until
    // write renumbers them.
    presets.erase (presets.begin() + index);
    parsed.erase (parsed.begin() + index);
}

void PresetBank::setPreset (int index, const juce::String& name, const juce::var& object)
{
    if (index < 0 || index >= size())
        return;

    presets[(size_t) index].name = name;
    parsed[(size_t) index] = object;
}

juce::var PresetBank::withName (const juce::var& object, const juce::String& name)
{
    // A copy, not an edit in place: a caller may still hold the cached object.
    auto* copy = new juce::DynamicObject();
    auto* source = object.getDynamicObject();

    // A missing "name" is added first, so it leads the copied keys. An existing one keeps its
    // place with the new value. A non-object gives an object holding only "name".
    if (source == nullptr || ! source->hasProperty ("name"))
        copy->setProperty ("name", name);

    if (source != nullptr)
        for (const auto& property : source->getProperties())
            copy->setProperty (property.name, property.name.toString() == "name" ? juce::var (name) : property.value);

    return juce::var (copy);
}

bool PresetBank::copyStoredPreset (int index, ResourceItem& item, juce::String& error) const
{
    // index must be in range; it is not checked here.
    const auto& slot = presets[(size_t) index];
    const auto cannotRead = [&]
    {
        error = "Cannot read preset \"" + slot.name + "\".";
        return false;
    };

    // Nothing was ever stored for it: it is written as null and stays unreadable.
    if (slot.entryName.isEmpty())
    {
        item.data = utf8Block ("null");
        return true;
    }

    // Without the container there is no telling whether the entry exists: never write over it.
    if (! file.isLoaded())
        return cannotRead();

    const int entryIndex = file.findEntry (slot.entryName);

    // An entry listed but missing from the container is also written as null.
    if (entryIndex < 0)
    {
        item.data = utf8Block ("null");
        return true;
    }

    // Content that is not a preset object (not JSON, damaged, beyond the JSON limit) keeps its
    // stored payload, flags and all; the writer copies it from the file version read.
    const auto& record = file.getEntries()[(size_t) entryIndex];
    // The record's flags and uncompressed size go with the payload, so the writer can store it
    // unchanged.
    item.storedAsIs = true;
    item.storedFlags = record.flags;
    item.storedUncompressedSize = record.uncompressedSize;

    if (file.getStoredPayload (entryIndex, item.storedIn))
        return true;

    // A payload reaching past the end of the file keeps the part that is there.
    if (file.readStoredAt (entryIndex, item.data))
        return true;

    return cannotRead();
}

bool PresetBank::write (juce::String& error)
{
    juce::Array<ResourceItem> items;

    ResourceItem meta;
    meta.name = metadataEntry;
    meta.tag = ResourceItem::metadataTag;
    // Compact JSON on one line, numbers with up to 15 decimal places.
    meta.data = utf8Block (juce::JSON::toString (makeMetadata (displayName, presets, folders), true, 15));
    items.add (std::move (meta));

    // Everything is read before anything is written.
    for (int i = 0; i < size(); ++i)
    {
        ResourceItem item;
        item.name = presetEntryName (i);
        item.tag = ResourceItem::presetTag;

        // Presets never read are decoded here, possibly from the current file; any that fail are
        // copied as stored.
        const auto object = readPreset (i);

        if (jsonIsObject (object))
            item.data = utf8Block (juce::JSON::toString (object, true, 15));
        else if (! copyStoredPreset (i, item, error))
            return false;

        items.add (std::move (item));
    }

    if (! writeContainerFile (getFile(), items, error))
        return false;

    // Slot i is now stored as "preset_i", so names shifted by removals match the new file.
    for (int i = 0; i < size(); ++i)
        presets[(size_t) i].entryName = presetEntryName (i);

    // The entry offsets have changed; an error here shows on the next read.
    juce::String ignored;
    juce::var metadata;
    // Reopening refreshes the directory and heldMetadata, so matchesFileOnDisk compares against
    // the version just written.
    open (metadata, ignored);
    return true;
}

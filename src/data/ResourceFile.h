#pragma once

#include "ResourceEntry.h"
#include "ResourceItem.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// An opened resource container (.orv): a header, a directory of named entries and their
// payloads, each optionally gzip-compressed. Keeps no file handle: every read opens the file
// by its path again and reads nothing when the path no longer names the file version whose
// directory was read (another writer replaced or changed it), so a stale directory never
// yields another entry's bytes.
class ResourceFile
{
public:
    static constexpr int headerSize = 16;
    static constexpr int recordSize = 96;
    static constexpr int majorVersion = 1;

    // Above the largest entry the plug-in makes (a long imported sequence is near 100 MB);
    // anything larger is treated as damage rather than allocated.
    static constexpr size_t maxEntryBytes = (size_t) 256 * 1024 * 1024;

    // Far above any real bank; keeps a damaged count from allocating a huge directory.
    static constexpr std::uint32_t maxEntries = 1u << 20;

    // Longest "__SIG__" entry accepted: a 2048-bit signature is 512 hex digits.
    static constexpr size_t maxSignatureBytes = 8192;

    // Forgets the previous contents, then reads the header and directory of the file.
    // On failure `error` receives the message and the object stays unloaded.
    bool open (const juce::String& filePath, juce::String& error);

    // The content of the first entry of that name, gzip-decoded; an empty block when not
    // loaded, when there is no such entry or when the entry cannot be read whole.
    juce::MemoryBlock readEntry (const juce::String& name) const;

    // Like readEntry for the record at `index`, telling an unreadable entry (false) from an
    // empty one (true with an empty block).
    bool readEntryAt (int index, juce::MemoryBlock& content) const;

    // readEntryAt with a lower bound on the stored and the decoded size: content beyond it
    // reads as unreadable, before more than the bound is inflated.
    bool readEntryAt (int index, juce::MemoryBlock& content, size_t limit) const;

    // The payload of the record at `index` as stored, not decoded; a payload reaching past the
    // end of the file gives the part that is there. False when nothing can be read.
    bool readStoredAt (int index, juce::MemoryBlock& payload) const;

    // At most the first `maxBytes` of the payload of the record at `index`, as stored.
    bool readStoredPrefixAt (int index, juce::MemoryBlock& payload, size_t maxBytes) const;

    // Where the payload of the record at `index` lies, for copying it through unchanged;
    // false when it does not lie inside the file as opened.
    bool getStoredPayload (int index, StoredPayload& payload) const;

    // Index of the first record of that name, or -1.
    int findEntry (const juce::String& name) const noexcept;

    // The file version the directory was read from, and whether the path now names another
    // (or none).
    const FileIdentity& getIdentity() const noexcept { return identity; }
    bool hasChangedOnDisk() const;

    // Checks the RSA signature in "__SIG__" against the SHA-256 of the other entries'
    // decoded contents in directory order. The contents are hashed as they are decoded, and
    // together they may not exceed the entry size limit (signed banks are small; a directory
    // repeating one large payload would otherwise cost minutes of decoding).
    bool verifySignature (const juce::String& publicKey, juce::String& error, bool requireSigned) const;

    // The entry decoded as a PNG image; a null image when missing, empty or not a PNG.
    juce::Image loadImage (const juce::String& name) const;

    // Lowers (or restores) the largest entry this object will read; at most maxEntryBytes.
    void setEntrySizeLimit (size_t bytes) noexcept { entryLimit = juce::jmin (bytes, maxEntryBytes); }
    size_t getEntrySizeLimit() const noexcept { return entryLimit; }

    bool isLoaded() const noexcept { return loaded; }
    const juce::String& getPath() const noexcept { return path; }
    const std::vector<ResourceEntry>& getEntries() const noexcept { return entries; }

private:
    bool loaded = false;
    juce::String path;
    juce::File fileOnDisk;
    FileIdentity identity;
    std::vector<ResourceEntry> entries;
    size_t entryLimit = maxEntryBytes;
};

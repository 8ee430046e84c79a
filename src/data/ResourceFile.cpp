/*
 * Reads a resource container. open() checks the header's magic and major version, bounds the entry
 * count by the file's length, and copies the fixed-size directory records into memory together
 * with the identity of the file version read. Every later read reopens the file through
 * openSameVersion and gives up when the path names another version, then checks the record's
 * offset and size against the file before reading. verifySignature checks "__SIG__" against a
 * SHA-256 of the other entries streamed by SignedContentStream.
 */
#include "ResourceFile.h"

#include "GzipBlock.h"
#include "PngDecoder.h"
#include "ReadOnlyFile.h"
#include "SignedContentStream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace
{
const char magic[8] = { 'O', 'R', 'V', 'R', 'E', 'S', 0, 0 };

std::uint32_t readU32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint64_t readU64 (const std::uint8_t* p) noexcept
{
    return (std::uint64_t) readU32 (p) | ((std::uint64_t) readU32 (p + 4) << 32);
}

// Parses "exponent,modulus" (hexadecimal); false for anything that cannot be a key.
bool parsePublicKey (const juce::String& text, juce::BigInteger& exponent, juce::BigInteger& modulus)
{
    if (! text.containsChar (','))
        return false;

    exponent.parseString (text.upToFirstOccurrenceOf (",", false, false), 16);
    modulus.parseString (text.fromFirstOccurrenceOf (",", false, false), 16);
    return ! exponent.isZero() && ! modulus.isZero();
}
} // namespace

bool ResourceFile::open (const juce::String& filePath, juce::String& error)
{
    // State is cleared first, so a failed open leaves an unloaded object with no directory,
    // whatever was open before.
    loaded = false;
    path = filePath;
    entries.clear();
    identity = {};

    // A relative path is resolved against the working directory at open time, and later reads use
    // this resolved file.
    fileOnDisk = juce::File::isAbsolutePath (filePath) ? juce::File (filePath)
                                                       : juce::File::getCurrentWorkingDirectory().getChildFile (filePath);

    if (filePath.isEmpty() || ! fileOnDisk.existsAsFile())
    {
        error = "Resource file not found:\n" + filePath;
        return false;
    }

    ReadOnlyFile in;

    if (! in.open (fileOnDisk))
    {
        error = "Could not open resource file:\n" + filePath;
        return false;
    }

    // Fields cut short by the end of the file read as 0.
    std::uint8_t head[headerSize] {};
    const auto got = in.readAt (0, head, sizeof (head));

    if (got < 8 || std::memcmp (head, magic, 8) != 0)
    {
        error = "Not a valid .orv resource file:\n" + filePath;
        return false;
    }

    // The version fields are 16-bit little-endian values at bytes 8 and 10. Only the major version
    // must match; the minor version is only reported.
    const auto major = got >= 10 ? (std::uint16_t) (head[8] | (head[9] << 8)) : (std::uint16_t) 0;
    const auto minor = got >= 12 ? (std::uint16_t) (head[10] | (head[11] << 8)) : (std::uint16_t) 0;

    if (major != majorVersion)
    {
        error = "Unsupported resource file version " + juce::String (major) + "." + juce::String (minor)
                + " (expected " + juce::String (majorVersion) + ".x):\n" + filePath;
        return false;
    }

    const auto count = got >= (size_t) headerSize ? readU32 (head + 12) : 0u;
    const auto length = in.getLength();
    // This is how many whole 96-byte records fit after the header. A 304-byte file has room for
    // (304 - 16) / 96 = 3, so a count of 4 is refused before anything is allocated.
    const auto room = length > (std::uint64_t) headerSize ? (length - (std::uint64_t) headerSize) / (std::uint64_t) recordSize : 0;

    if (count > maxEntries || (std::uint64_t) count > room)
    {
        error = "Damaged .orv resource file (its directory does not fit in the file):\n" + filePath;
        return false;
    }

    std::vector<ResourceEntry> records ((size_t) count);

    // The directory in slices, so a large count costs no second copy of it.
    constexpr size_t recordsPerRead = 1024;
    // One buffer of at most 1024 records is reused for every slice. For a count of 0 it stays
    // empty and the loop does not run.
    std::vector<std::uint8_t> raw ((size_t) recordSize * juce::jmin ((size_t) count, recordsPerRead));

    for (size_t first = 0; first < records.size(); first += recordsPerRead)
    {
        const auto n = juce::jmin (recordsPerRead, records.size() - first);

        // Slice k starts at 16 + 96 * 1024 * k. A short read, for example from a file that shrank
        // after its length was taken, fails the whole open.
        if (! in.readExactlyAt ((std::uint64_t) headerSize + (std::uint64_t) recordSize * first, raw.data(), n * (size_t) recordSize))
        {
            error = "Damaged .orv resource file (its directory does not fit in the file):\n" + filePath;
            return false;
        }

        for (size_t i = 0; i < n; ++i)
        {
            // The record layout is 64 name bytes, then the tag at 64, the flags at 68, and the
            // offset, stored size and uncompressed size as 64-bit values at 72, 80 and 88.
            const auto* rec = raw.data() + i * (size_t) recordSize;
            auto& r = records[first + i];
            std::memcpy (r.name, rec, (size_t) ResourceEntry::nameBytes);
            r.tag = readU32 (rec + 64);
            r.flags = readU32 (rec + 68);
            r.offset = readU64 (rec + 72);
            r.storedSize = readU64 (rec + 80);
            r.uncompressedSize = readU64 (rec + 88);
        }
    }

    entries = std::move (records);
    identity = in.getIdentity();
    loaded = true;
    return true;
}

bool ResourceFile::hasChangedOnDisk() const
{
    return FileIdentity::of (fileOnDisk) != identity;
}

int ResourceFile::findEntry (const juce::String& name) const noexcept
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hasName (name))
            return (int) i;

    return -1;
}

namespace
{
// Opens the container's file for a read, only when it is still the version that was opened.
bool openSameVersion (ReadOnlyFile& in, const juce::File& file, const FileIdentity& expected)
{
    // Both conditions must hold, so a path that now names a rewritten file gives false instead of
    // bytes read at stale offsets.
    return in.open (file) && in.getIdentity() == expected;
}
} // namespace

bool ResourceFile::readEntryAt (int index, juce::MemoryBlock& content) const
{
    return readEntryAt (index, content, entryLimit);
}

bool ResourceFile::readEntryAt (int index, juce::MemoryBlock& content, size_t limit) const
{
    content.reset();
    // A caller's limit can only lower the object's own entry limit, never raise it.
    limit = juce::jmin (limit, entryLimit);

    if (! loaded || index < 0 || (size_t) index >= entries.size())
        return false;

    const auto& e = entries[(size_t) index];
    ReadOnlyFile in;

    if (! openSameVersion (in, fileOnDisk, identity))
        return false;

    // Example for the check below: with length 1000, offset 900 and stored size 200, the entry is
    // refused because 200 > 1000 - 900. Testing the offset first keeps that subtraction from
    // wrapping.
    const auto length = in.getLength();

    // The payload must lie inside the file (written so that nothing can overflow) and be of
    // a size that can sensibly be held in memory.
    if (e.offset > length || e.storedSize > length - e.offset || e.storedSize > (std::uint64_t) limit)
        return false;

    juce::MemoryBlock stored;

    if (e.storedSize > 0)
    {
        stored.setSize ((size_t) e.storedSize, false);

        if (! in.readExactlyAt (e.offset, stored.getData(), stored.getSize()))
            return false;
    }

    if (! e.isCompressed())
    {
        content.swapWith (stored);
        return true;
    }

    // The decoded size is bounded by the same clamped limit.
    return gzipDecompressBlock (stored.getData(), stored.getSize(), content, limit);
}

bool ResourceFile::readStoredAt (int index, juce::MemoryBlock& payload) const
{
    return readStoredPrefixAt (index, payload, entryLimit);
}

bool ResourceFile::readStoredPrefixAt (int index, juce::MemoryBlock& payload, size_t maxBytes) const
{
    payload.reset();

    if (! loaded || index < 0 || (size_t) index >= entries.size())
        return false;

    const auto& e = entries[(size_t) index];
    ReadOnlyFile in;

    if (! openSameVersion (in, fileOnDisk, identity))
        return false;

    const auto length = in.getLength();

    if (e.offset > length)
        return false;

    // Unlike readEntryAt, this cuts a payload that runs past the end to what the file holds.
    // Offset 900 and size 200 in a 1000-byte file give 100 bytes.
    auto size = juce::jmin (e.storedSize, length - e.offset);

    // The entry limit applies to the cut size before the prefix bound, so an oversized payload
    // fails even when only a small prefix is asked for.
    if (size > (std::uint64_t) entryLimit)
        return false;

    size = juce::jmin (size, (std::uint64_t) maxBytes);

    if (size > 0)
    {
        payload.setSize ((size_t) size, false);

        if (! in.readExactlyAt (e.offset, payload.getData(), payload.getSize()))
        {
            payload.reset();
            return false;
        }
    }

    return true;
}

bool ResourceFile::getStoredPayload (int index, StoredPayload& payload) const
{
    if (! loaded || index < 0 || (size_t) index >= entries.size())
        return false;

    const auto& e = entries[(size_t) index];
    // The check uses the length recorded at open, without reopening the file; the location
    // returned carries that same identity.
    const auto length = (std::uint64_t) juce::jmax ((std::int64_t) 0, identity.size);

    if (e.offset > length || e.storedSize > length - e.offset)
        return false;

    payload.file = fileOnDisk;
    payload.identity = identity;
    payload.offset = e.offset;
    payload.size = e.storedSize;
    return true;
}

juce::MemoryBlock ResourceFile::readEntry (const juce::String& name) const
{
    juce::MemoryBlock content;

    // A failed lookup gives -1, which readEntryAt rejects, leaving the block empty.
    if (loaded)
        readEntryAt (findEntry (name), content);

    return content;
}

bool ResourceFile::verifySignature (const juce::String& publicKey, juce::String& error, bool requireSigned) const
{
    if (! loaded)
    {
        error = "Resource file is not loaded";
        return false;
    }

    const auto sigIndex = findEntry ("__SIG__");

    if (sigIndex < 0)
    {
        if (! requireSigned)
            return true;

        error = "Resource file is not signed: " + path;
        return false;
    }

    if (publicKey.isEmpty())
    {
        error = "Resource file is signed but no public key was supplied for verification: " + path;
        return false;
    }

    const auto failed = [&]
    {
        error = "RSA signature verification FAILED for: " + path;
        return false;
    };

    // The signature first: it is small, so anything beyond its bound, stored or decoded, is
    // refused before it is read or inflated.
    juce::MemoryBlock signature;
    // The read uses the signature bound, so an oversized or over-inflating "__SIG__" fails here.
    const bool sigReadable = readEntryAt (sigIndex, signature, maxSignatureBytes);

    // Empty and unreadable entries are told apart only to give a distinct message; both fail.
    if (sigReadable && signature.isEmpty())
    {
        error = "Signature entry (__SIG__) is empty in: " + path;
        return false;
    }

    if (! sigReadable)
        return failed();

    // The hexadecimal digits of the text; everything else (white space included) is skipped,
    // without decoding bytes that need not be valid UTF-8.
    juce::String digits;
    digits.preallocateBytes (signature.getSize());

    for (size_t i = 0; i < signature.getSize(); ++i)
        if (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (std::uint8_t) signature[i]) >= 0)
            digits += (char) signature[i];

    juce::BigInteger value;
    value.parseString (digits, 16);

    juce::BigInteger exponent, modulus;

    // A malformed key or a signature that is not a positive number cannot verify anything.
    if (! parsePublicKey (publicKey, exponent, modulus) || value <= juce::BigInteger())
        return failed();

    // The signed bytes: every other record's content, looked up by name as a reader would,
    // hashed chunk by chunk as it is decoded. An entry that cannot be read whole cannot be
    // vouched for.
    SignedContentStream signedBytes (fileOnDisk, entries, entryLimit, entryLimit);
    // The hash is computed by reading the stream to its end, and failed() then tells whether any
    // signed content could not be read.
    const juce::SHA256 digest (signedBytes);

    if (signedBytes.failed())
        return failed();

    juce::RSAKey key (publicKey);
    // Applying the public key to the signature value recovers the number that must equal the
    // digest.
    key.applyToValue (value);

    const auto raw = digest.getRawData();
    juce::BigInteger expected;
    // The 32 digest bytes are read as one big integer so they can be compared with the recovered
    // value.
    expected.loadFromMemoryBlock (raw);

    if (value != expected)
        return failed();

    return true;
}

juce::Image ResourceFile::loadImage (const juce::String& name) const
{
    const auto content = readEntry (name);
    // A missing or unreadable entry gives an empty block, which is passed to the decoder as it is.
    return decodePng (content.getData(), content.getSize());
}

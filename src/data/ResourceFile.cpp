#include "ResourceFile.h"

#include "GzipBlock.h"
#include "PngDecoder.h"
#include "SignedContentStream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace
{
const char magic[8] = { 'O', 'R', 'V', 'R', 'E', 'S', 0, 0 };

// Reads exactly `size` bytes; false on a short read.
bool readExactly (juce::InputStream& in, void* dest, size_t size)
{
    auto* d = static_cast<char*> (dest);

    while (size > 0)
    {
        const auto chunk = (int) juce::jmin (size, (size_t) 0x40000000);
        const auto got = in.read (d, chunk);

        if (got <= 0)
            return false;

        d += got;
        size -= (size_t) got;
    }

    return true;
}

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
    loaded = false;
    path = filePath;
    entries.clear();

    const juce::File file (juce::File::isAbsolutePath (filePath) ? juce::File (filePath)
                                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (filePath));

    if (filePath.isEmpty() || ! file.existsAsFile())
    {
        error = "Resource file not found:\n" + filePath;
        return false;
    }

    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        error = "Could not open resource file:\n" + filePath;
        return false;
    }

    char head[8] {};

    if (in.read (head, 8) != 8 || std::memcmp (head, magic, 8) != 0)
    {
        error = "Not a valid .orv resource file:\n" + filePath;
        return false;
    }

    // Fields cut short by the end of the file read as 0.
    const auto major = (std::uint16_t) in.readShort();
    const auto minor = (std::uint16_t) in.readShort();

    if (major != majorVersion)
    {
        error = "Unsupported resource file version " + juce::String (major) + "." + juce::String (minor)
                + " (expected " + juce::String (majorVersion) + ".x):\n" + filePath;
        return false;
    }

    const auto count = (std::uint32_t) in.readInt();
    const auto length = (std::uint64_t) juce::jmax ((juce::int64) 0, in.getTotalLength());
    const auto room = length > (std::uint64_t) headerSize ? (length - (std::uint64_t) headerSize) / (std::uint64_t) recordSize : 0;

    if (count > maxEntries || (std::uint64_t) count > room)
    {
        error = "Damaged .orv resource file (its directory does not fit in the file):\n" + filePath;
        return false;
    }

    std::vector<ResourceEntry> records ((size_t) count);
    std::uint8_t raw[recordSize];

    for (auto& r : records)
    {
        if (! readExactly (in, raw, sizeof (raw)))
        {
            error = "Damaged .orv resource file (its directory does not fit in the file):\n" + filePath;
            return false;
        }

        std::memcpy (r.name, raw, (size_t) ResourceEntry::nameBytes);
        r.tag = readU32 (raw + 64);
        r.flags = readU32 (raw + 68);
        r.offset = readU64 (raw + 72);
        r.storedSize = readU64 (raw + 80);
        r.uncompressedSize = readU64 (raw + 88);
    }

    entries = std::move (records);
    loaded = true;
    return true;
}

int ResourceFile::findEntry (const juce::String& name) const noexcept
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hasName (name))
            return (int) i;

    return -1;
}

bool ResourceFile::readEntryAt (int index, juce::MemoryBlock& content) const
{
    return readBoundedAt (index, content, entryLimit);
}

bool ResourceFile::readBoundedAt (int index, juce::MemoryBlock& content, size_t limit) const
{
    content.reset();
    limit = juce::jmin (limit, entryLimit);

    if (! loaded || index < 0 || (size_t) index >= entries.size())
        return false;

    const auto& e = entries[(size_t) index];
    juce::FileInputStream in ((juce::File (path)));

    if (! in.openedOk())
        return false;

    const auto length = (std::uint64_t) juce::jmax ((juce::int64) 0, in.getTotalLength());

    // The payload must lie inside the file (written so that nothing can overflow) and be of
    // a size that can sensibly be held in memory.
    if (e.offset > length || e.storedSize > length - e.offset || e.storedSize > (std::uint64_t) limit)
        return false;

    juce::MemoryBlock stored;

    if (e.storedSize > 0)
    {
        stored.setSize ((size_t) e.storedSize, false);

        if (! in.setPosition ((juce::int64) e.offset) || ! readExactly (in, stored.getData(), stored.getSize()))
            return false;
    }

    if (! e.isCompressed())
    {
        content.swapWith (stored);
        return true;
    }

    return gzipDecompressBlock (stored.getData(), stored.getSize(), content, limit);
}

bool ResourceFile::readStoredAt (int index, juce::MemoryBlock& payload) const
{
    payload.reset();

    if (! loaded || index < 0 || (size_t) index >= entries.size())
        return false;

    const auto& e = entries[(size_t) index];
    juce::FileInputStream in ((juce::File (path)));

    if (! in.openedOk())
        return false;

    const auto length = (std::uint64_t) juce::jmax ((juce::int64) 0, in.getTotalLength());

    if (e.offset > length)
        return false;

    const auto size = juce::jmin (e.storedSize, length - e.offset);

    if (size > (std::uint64_t) entryLimit)
        return false;

    if (size > 0)
    {
        payload.setSize ((size_t) size, false);

        if (! in.setPosition ((juce::int64) e.offset) || ! readExactly (in, payload.getData(), payload.getSize()))
        {
            payload.reset();
            return false;
        }
    }

    return true;
}

juce::MemoryBlock ResourceFile::readEntry (const juce::String& name) const
{
    juce::MemoryBlock content;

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
    const bool sigReadable = readBoundedAt (sigIndex, signature, maxSignatureBytes);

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
    SignedContentStream signedBytes (juce::File (path), entries, entryLimit, entryLimit);
    const juce::SHA256 digest (signedBytes);

    if (signedBytes.failed())
        return failed();

    juce::RSAKey key (publicKey);
    key.applyToValue (value);

    const auto raw = digest.getRawData();
    juce::BigInteger expected;
    expected.loadFromMemoryBlock (raw);

    if (value != expected)
        return failed();

    return true;
}

juce::Image ResourceFile::loadImage (const juce::String& name) const
{
    const auto content = readEntry (name);
    return decodePng (content.getData(), content.getSize());
}

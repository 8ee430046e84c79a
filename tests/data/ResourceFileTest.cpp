/*
 * Tests the .orv resource container reader, both on files written by the shared helpers and on
 * bytes built by hand: its 16-byte header and 96-byte directory records, lookup by name, open
 * errors, uncompressed entries, PNG decoding, and RSA checking of an "__SIG__" entry. It also
 * tests the gzip block helpers for round trips, the output size cap and damaged input. Every
 * signature test shares one key pair from keys(), and signContents builds the expected signature
 * inside the test for the reader to accept or reject. Each test opens a fresh ResourceFile, or
 * reopens one after rewriting the file.
 */
#include "DataTestHelpers.h"

#include "data/GzipBlock.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Reads a little-endian 64-bit value. The loop starts at byte offset+7 and shifts each lower byte
// in after it, so byte offset+0 ends up least significant: the bytes 70 00 00 00 00 00 00 00 give
// 0x70, which is 112.
std::uint64_t u64At (const juce::MemoryBlock& b, size_t offset)
{
    std::uint64_t v = 0;

    for (int i = 7; i >= 0; --i)
        v = (v << 8) | (std::uint8_t) b[offset + (size_t) i];

    return v;
}

// Expects open to fail and to leave the object unloaded, then returns the message open set, so
// callers compare only the text.
juce::String openError (const juce::File& f)
{
    ResourceFile rf;
    juce::String error;
    EXPECT_FALSE (rf.open (f.getFullPathName(), error));
    EXPECT_FALSE (rf.isLoaded());
    return error;
}

// The key pair made once per process: generating one takes a moment.
struct TestKeys
{
    // Filled once by the constructor and only read afterwards.
    juce::RSAKey publicKey, privateKey;

    TestKeys()
    {
        const int seeds[] = { 11, 23, 57, 91 };
        // Makes a 512-bit pair from the four seed values given.
        juce::RSAKey::createKeyPair (publicKey, privateKey, 512, seeds, 4);
    }
};

const TestKeys& keys()
{
    // A function-local static is built on the first call, and C++ makes that first initialisation
    // thread-safe; every later call returns the same pair.
    static TestKeys k;
    return k;
}

// The "__SIG__" text for the given decoded contents, in directory order.
juce::String signContents (const juce::Array<juce::MemoryBlock>& contents, const juce::RSAKey& privateKey)
{
    // The contents are joined in the order given, with no separators or lengths, so the reader
    // must digest the same decoded bytes in the same order to arrive at the same value.
    juce::MemoryOutputStream all;

    for (auto& c : contents)
        all.write (c.getData(), c.getSize());

    juce::BigInteger value;
    // The 32-byte SHA-256 digest of all the joined bytes becomes the number the private key is
    // applied to.
    value.loadFromMemoryBlock (juce::SHA256 (all.getData(), all.getDataSize()).getRawData());
    privateKey.applyToValue (value);
    // Hexadecimal text, which is what the "__SIG__" entry holds.
    return value.toString (16);
}
} // namespace

// Six items cover a tag, an empty payload, a payload of several megabytes, two records under one
// name and a multi-byte UTF-8 name.
TEST (ResourceFile, RoundTripsEntriesOfEveryShape)
{
    TempFolder temp;
    const auto file = temp / "bank.orv";
    const auto large = randomBytes (3 * 1024 * 1024 + 17, 1);
    // A name that mixes one- to four-byte UTF-8 sequences, so it is stored and matched byte for
    // byte.
    const juce::String utf8Name = juce::CharPointer_UTF8 ("Pr\xc3\xa9sets/\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9");

    juce::Array<ResourceItem> items;
    items.add (makeTextItem ("first", "hello", 5));
    items.add (makeItem ("empty", {}, 2));
    items.add (makeItem ("large", large, 1));
    items.add (makeTextItem ("dup", "one"));
    items.add (makeTextItem ("dup", "two"));
    items.add (makeTextItem (utf8Name, "unicode"));
    writeContainerOrFail (file, items);

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (file.getFullPathName(), error)) << error;
    // Both "dup" records are kept in the directory, so the count stays at six.
    ASSERT_EQ (rf.getEntries().size(), 6u);

    EXPECT_EQ (rf.readEntry ("first").toString(), "hello");
    EXPECT_TRUE (rf.readEntry ("empty").isEmpty());
    EXPECT_EQ (rf.readEntry ("large"), large);
    EXPECT_EQ (rf.readEntry ("dup").toString(), "one"); // the first of two records wins
    EXPECT_EQ (rf.readEntry (utf8Name).toString(), "unicode");
    // Index 5 is the sixth item written, so directory order follows the order of the items.
    EXPECT_EQ (rf.getEntries()[5].getName(), utf8Name);
    EXPECT_TRUE (rf.readEntry ("missing").isEmpty());
    EXPECT_TRUE (rf.readEntry ("First").isEmpty()); // names are case-sensitive

    const auto& e = rf.getEntries();
    // The tags passed to makeItem come back unchanged: 5 for "first" and 1 for "large".
    EXPECT_EQ (e[0].tag, 5u);
    EXPECT_EQ (e[2].tag, 1u);
    EXPECT_EQ (e[2].uncompressedSize, (std::uint64_t) large.getSize());

    // Payloads follow the directory back to back, every one gzip-compressed.
    std::uint64_t expectedOffset = 16 + 96 * 6;

    // The first payload starts right after the header and the six records, 16 + 576 = 592, and
    // each next offset is the previous one plus its stored size.
    for (auto& r : e)
    {
        // Flags value 1 is what the writer sets on each compressed entry.
        EXPECT_EQ (r.flags, 1u);
        EXPECT_EQ (r.offset, expectedOffset);
        expectedOffset += r.storedSize;
    }

    // The end of the last payload is the end of the file, so nothing trails it.
    EXPECT_EQ ((juce::int64) expectedOffset, file.getSize());
}

// Reads the raw bytes of a one-item file. The header is the 8-byte magic, then the major version
// at byte 8, the minor version at byte 10 and the entry count at byte 12. Each record is a 64-byte
// name, then the tag at +64, the flags at +68, the offset at +72, the stored size at +80 and the
// uncompressed size at +88.
TEST (ResourceFile, HeaderAndEmptyItemAreLaidOutAsStored)
{
    TempFolder temp;
    const auto file = temp / "one.orv";
    writeContainerOrFail (file, { makeItem ("nothing", {}, 7) });

    const auto bytes = fileBytes (file);
    ASSERT_GE (bytes.getSize(), 16u + 96u);
    // The magic is six letters followed by two zero bytes.
    EXPECT_EQ (std::memcmp (bytes.getData(), "ORVRES\0\0", 8), 0);
    EXPECT_EQ ((std::uint8_t) bytes[8], 1);
    EXPECT_EQ ((std::uint8_t) bytes[10], 0);
    EXPECT_EQ ((std::uint8_t) bytes[12], 1);

    // An empty item is still a gzip stream: 10-byte header, empty block, 8-byte trailer.
    EXPECT_EQ (u64At (bytes, 16 + 72), 16u + 96u);
    // The payload's offset, 112 = 16 + 96, puts it right after the only record.
    EXPECT_EQ (u64At (bytes, 16 + 80), 20u);
    EXPECT_EQ (u64At (bytes, 16 + 88), 0u);
    // Flags sit at byte 84 and the tag at byte 80, 16 + 68 and 16 + 64.
    EXPECT_EQ ((std::uint8_t) bytes[16 + 68], 1);
    EXPECT_EQ ((std::uint8_t) bytes[16 + 64], 7);
    // The payload starts at byte 112 with the two gzip magic bytes.
    EXPECT_EQ ((std::uint8_t) bytes[16 + 96], 0x1f); // gzip magic
    EXPECT_EQ ((std::uint8_t) bytes[16 + 97], 0x8b);

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    // The block starts out non-empty, so the check below shows that readEntryAt replaces it rather
    // than leaving it as it was.
    juce::MemoryBlock content ("x", 1);
    EXPECT_TRUE (rf.readEntryAt (0, content));
    EXPECT_TRUE (content.isEmpty());
}

TEST (ResourceFile, LongNamesAreCutTo63Bytes)
{
    TempFolder temp;
    const auto file = temp / "names.orv";
    // One byte too many for the 64-byte name field.
    const auto longName = juce::String::repeatedString ("abcdefghij", 7); // 70 bytes
    writeContainerOrFail (file, { makeTextItem (longName, "payload") });

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    // Only the first 63 of the 70 bytes are kept as the name.
    EXPECT_EQ (rf.getEntries()[0].getName(), longName.substring (0, 63));
    // Lookup compares whole names, so neither the full 70-byte name nor a 64-byte prefix finds the
    // entry.
    EXPECT_TRUE (rf.readEntry (longName).isEmpty());
    EXPECT_EQ (rf.readEntry (longName.substring (0, 63)).toString(), "payload");
    EXPECT_TRUE (rf.readEntry (longName.substring (0, 64)).isEmpty());
}

TEST (ResourceFile, OpenFailuresCarryTheirMessages)
{
    TempFolder temp;
    const auto missing = temp / "missing.orv";
    EXPECT_EQ (openError (missing), "Resource file not found:\n" + missing.getFullPathName());
    // A directory at the path counts as not found, just as a missing path does.
    EXPECT_EQ (openError (temp.folder), "Resource file not found:\n" + temp.folder.getFullPathName());

    ResourceFile rf;
    juce::String error;
    // An empty path still gets the prefix, with nothing after the newline.
    EXPECT_FALSE (rf.open ({}, error));
    EXPECT_EQ (error, "Resource file not found:\n");

    const auto garbage = temp / "garbage.orv";
    // The magic differs by one letter, so the file is rejected as not a container.
    garbage.replaceWithText ("ORVRAS\0\0 not a container");
    EXPECT_EQ (openError (garbage), "Not a valid .orv resource file:\n" + garbage.getFullPathName());

    const auto v2 = temp / "v2.orv";
    // Major version 2 at byte 8 is refused: only 1.x opens.
    v2.replaceWithData ("ORVRES\0\0\x02\0\0\0\0\0\0\0", 16);
    EXPECT_EQ (openError (v2), "Unsupported resource file version 2.0 (expected 1.x):\n" + v2.getFullPathName());

    // Only the magic: the version fields read as 0.
    const auto magicOnly = temp / "magic.orv";
    magicOnly.replaceWithData ("ORVRES\0\0", 8);
    EXPECT_EQ (openError (magicOnly), "Unsupported resource file version 0.0 (expected 1.x):\n" + magicOnly.getFullPathName());

    if (geteuid() != 0) // root opens any file
    {
        const auto locked = temp / "locked.orv";
        // A valid 1.0 header, so only the permission bits keep open from succeeding.
        locked.replaceWithData ("ORVRES\0\0\1\0\0\0\0\0\0\0", 16);
        // chmod 0 takes away read permission, and the mode is set back to 0644 after the check.
        locked.setReadOnly (true);
        ::chmod (locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ (openError (locked), "Could not open resource file:\n" + locked.getFullPathName());
        ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
    }
}

// Covers a header without a count field, a newer minor version, and a failed reopen.
TEST (ResourceFile, ShortAndNewerMinorHeadersOpen)
{
    TempFolder temp;

    const auto twelve = temp / "twelve.orv";
    // Twelve bytes hold the magic and both version fields but no entry count; the file opens with
    // no entries at all.
    twelve.replaceWithData ("ORVRES\0\0\1\0\0\0", 12);
    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (twelve.getFullPathName(), error)) << error;
    EXPECT_TRUE (rf.getEntries().empty());
    EXPECT_TRUE (rf.readEntry ("x").isEmpty());

    const auto minor7 = temp / "minor7.orv";
    writeContainerOrFail (minor7, { makeTextItem ("a", "b") });
    auto bytes = fileBytes (minor7);
    // Byte 10 is the minor version: 1.7 still opens and reads.
    bytes[10] = 7;
    minor7.replaceWithData (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (rf.open (minor7.getFullPathName(), error)) << error;
    EXPECT_EQ (rf.readEntry ("a").toString(), "b");

    // A failed open forgets what the object held before.
    EXPECT_FALSE (rf.open ((temp / "nothing").getFullPathName(), error));
    EXPECT_TRUE (rf.getEntries().empty());
    EXPECT_TRUE (rf.readEntry ("a").isEmpty());
}

// Builds a container by hand, with one uncompressed entry whose payload does not follow the
// directory directly.
TEST (ResourceFile, UncompressedEntriesAreReadAsStored)
{
    // Files from elsewhere may store entries without compression and at any placement.
    TempFolder temp;
    juce::MemoryOutputStream out;
    out.write ("ORVRES\0\0", 8);
    out.writeShort (1);
    out.writeShort (0);
    out.writeInt (1);
    char name[64] {};
    std::strcpy (name, "raw");
    out.write (name, 64);
    // Tag 9, and flags 0 mark the entry as not compressed.
    out.writeInt (9);
    out.writeInt (0);
    out.writeInt64 (16 + 96 + 5); // five bytes of padding before the payload
    // The stored and uncompressed sizes are both 4, since nothing is compressed.
    out.writeInt64 (4);
    out.writeInt64 (4);
    // The first five bytes are padding; the entry at offset 117 covers the last four, "DATA".
    out.write ("PADDDDATA", 9);

    const auto file = temp / "raw.orv";
    file.replaceWithData (out.getData(), out.getDataSize());

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    EXPECT_EQ (rf.readEntry ("raw").toString(), "DATA");
}

TEST (ResourceFile, ImagesDecodeFromPngEntries)
{
    TempFolder temp;
    // A transparent 3 by 2 image with one red pixel, so size and content can both be checked after
    // decoding.
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    image.setPixelAt (1, 1, juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, png));

    const auto file = temp / "gui.orv";
    writeContainerOrFail (file, { makeItem ("strip", png.getMemoryBlock()), makeTextItem ("text", "not an image"),
                                  makeItem ("empty", {}) });

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    const auto loaded = rf.loadImage ("strip");
    ASSERT_TRUE (loaded.isValid());
    EXPECT_EQ (loaded.getWidth(), 3);
    EXPECT_EQ (loaded.getHeight(), 2);
    EXPECT_EQ (loaded.getPixelAt (1, 1), juce::Colours::red);
    // Text that is not a PNG, an empty entry and a missing name each give an invalid image rather
    // than an error.
    EXPECT_FALSE (rf.loadImage ("text").isValid());
    EXPECT_FALSE (rf.loadImage ("empty").isValid());
    EXPECT_FALSE (rf.loadImage ("missing").isValid());
}

TEST (ResourceFile, SignatureCoversTheOtherEntriesDecodedInDirectoryOrder)
{
    TempFolder temp;
    const auto file = temp / "signed.orv";
    const auto publicKey = keys().publicKey.toString();
    const auto a = randomBytes (5000, 2), b = randomBytes (300, 3);

    // Writes the signature first and the two data entries after it; the signature covers a and b
    // in directory order, with "__SIG__" itself left out.
    auto write = [&] (const juce::String& signature, const juce::MemoryBlock& first)
    {
        writeContainerOrFail (file, { makeTextItem ("__SIG__", signature), makeItem ("a", first), makeItem ("b", b) });
    };

    const auto signature = signContents ({ a, b }, keys().privateKey);
    write ("  " + signature.toUpperCase() + "\n", a); // white space trimmed, either case

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    // A signed file passes both when a signature is required and when it is not.
    EXPECT_TRUE (rf.verifySignature (publicKey, error, true)) << error;
    EXPECT_TRUE (rf.verifySignature (publicKey, error, false)) << error;

    // Any change of another entry's content breaks it.
    auto tampered = a;
    // Flips the lowest bit of a single byte in the first entry.
    tampered[1234] = (char) (tampered[1234] ^ 1);
    write (signature, tampered);
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    // Cleared so the message checked below comes only from this call.
    error.clear();
    EXPECT_FALSE (rf.verifySignature (publicKey, error, false));
    EXPECT_EQ (error, "RSA signature verification FAILED for: " + file.getFullPathName());

    // A key that does not belong to the signature.
    juce::RSAKey otherPublic, otherPrivate;
    // A second pair from other seeds, whose public key cannot undo the first pair's private key.
    const int seeds[] = { 5, 6, 7, 8 };
    juce::RSAKey::createKeyPair (otherPublic, otherPrivate, 512, seeds, 4);
    write (signature, a);
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    EXPECT_FALSE (rf.verifySignature (otherPublic.toString(), error, false));
}

TEST (ResourceFile, DuplicateNamesAreDigestedThroughTheFirstRecord)
{
    TempFolder temp;
    const auto file = temp / "dups.orv";
    const auto first = randomBytes (100, 4), second = randomBytes (100, 5);
    // Both "x" records are digested through the first one, so the expected signature covers first
    // twice and never second.
    const auto signature = signContents ({ first, first }, keys().privateKey);
    writeContainerOrFail (file, { makeItem ("x", first), makeTextItem ("__SIG__", signature), makeItem ("x", second) });

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (file.getFullPathName(), error));
    EXPECT_TRUE (rf.verifySignature (keys().publicKey.toString(), error, true)) << error;
}

TEST (ResourceFile, SignatureFailuresAreReportedWithoutAsserting)
{
    TempFolder temp;
    const auto file = temp / "bank.orv";
    const auto path = file.getFullPathName();
    const auto publicKey = keys().publicKey.toString();

    // sigPresent decides whether an "__SIG__" entry is written at all, which is separate from
    // whether its text is empty. An empty expected message means verification must succeed.
    struct Case { const char* what; juce::String signature; juce::String key; bool requireSigned; bool sigPresent; juce::String expected; };
    const Case cases[] = {
        { "unsigned, not required", {}, publicKey, false, false, {} },
        { "unsigned, required", {}, publicKey, true, false, "Resource file is not signed: " + path },
        { "no key", "abcdef", {}, false, true, "Resource file is signed but no public key was supplied for verification: " + path },
        { "empty signature", {}, publicKey, false, true, "Signature entry (__SIG__) is empty in: " + path },
        { "garbage signature", "this is not hex at all!", publicKey, false, true, "RSA signature verification FAILED for: " + path },
        { "zero signature", "0000", publicKey, false, true, "RSA signature verification FAILED for: " + path },
        { "huge signature", juce::String::repeatedString ("f", 20000), publicKey, false, true, "RSA signature verification FAILED for: " + path },
        { "key without comma", "abcdef", "abcdef0123", false, true, "RSA signature verification FAILED for: " + path },
        { "key with zero part", "abcdef", "0,abcdef", false, true, "RSA signature verification FAILED for: " + path },
    };

    for (const auto& c : cases)
    {
        juce::Array<ResourceItem> items { makeTextItem ("data", "content") };

        if (c.sigPresent)
            items.add (makeTextItem ("__SIG__", c.signature));

        writeContainerOrFail (file, items);

        ResourceFile rf;
        juce::String error;
        ASSERT_TRUE (rf.open (path, error));
        // Preset so that a successful call is shown to leave the message alone.
        error = "untouched";
        // The result is true exactly when no message is expected.
        EXPECT_EQ (rf.verifySignature (c.key, error, c.requireSigned), c.expected.isEmpty()) << c.what;
        EXPECT_EQ (error, c.expected.isEmpty() ? juce::String ("untouched") : c.expected) << c.what;
    }

    // Never opened, so verification fails before looking at any key.
    ResourceFile notLoaded;
    juce::String error;
    EXPECT_FALSE (notLoaded.verifySignature (publicKey, error, false));
    EXPECT_EQ (error, "Resource file is not loaded");
}

TEST (GzipBlock, RoundTripsAndRefusesDamage)
{
    const auto source = randomBytes (70000, 6);
    juce::MemoryBlock packed, unpacked;
    ASSERT_TRUE (gzipCompressBlock (source, packed));
    ASSERT_TRUE (gzipDecompressBlock (packed.getData(), packed.getSize(), unpacked, 1 << 20));
    EXPECT_EQ (unpacked, source);

    // Exactly at the cap is fine, one byte over is not.
    EXPECT_TRUE (gzipDecompressBlock (packed.getData(), packed.getSize(), unpacked, source.getSize()));
    // One byte under the real size goes over the cap: the call fails and leaves the output empty.
    EXPECT_FALSE (gzipDecompressBlock (packed.getData(), packed.getSize(), unpacked, source.getSize() - 1));
    EXPECT_TRUE (unpacked.isEmpty());

    auto badCrc = packed;
    // The 8 bytes of a gzip trailer are the CRC-32 followed by the length; this changes the first
    // CRC byte.
    badCrc[badCrc.getSize() - 8] = (char) (badCrc[badCrc.getSize() - 8] ^ 0x55);
    EXPECT_FALSE (gzipDecompressBlock (badCrc.getData(), badCrc.getSize(), unpacked, 1 << 20));

    auto badLength = packed;
    // The last byte is the high byte of the little-endian length field.
    badLength[badLength.getSize() - 1] = (char) (badLength[badLength.getSize() - 1] ^ 0x01);
    EXPECT_FALSE (gzipDecompressBlock (badLength.getData(), badLength.getSize(), unpacked, 1 << 20));

    // Cuts of 1, 4 and 8 bytes end inside the trailer; cutting half the stream or all but 10 bytes
    // ends inside the compressed data or the header. Each cut fails and leaves the output empty.
    for (size_t cut : { (size_t) 1, (size_t) 4, (size_t) 8, packed.getSize() / 2, packed.getSize() - 10 })
    {
        EXPECT_FALSE (gzipDecompressBlock (packed.getData(), packed.getSize() - cut, unpacked, 1 << 20)) << cut;
        EXPECT_TRUE (unpacked.isEmpty());
    }

    // A zlib (not gzip) stream is not accepted.
    juce::MemoryBlock zlibPacked;
    {
        // The inner scope destroys the compressor before zlibPacked is read, so all of its output
        // has been flushed by then.
        juce::MemoryOutputStream sink (zlibPacked, false);
        // Created with the default window bits, this JUCE stream writes a zlib wrapper rather than
        // a gzip one.
        juce::GZIPCompressorOutputStream z (sink, 9);
        z.write (source.getData(), source.getSize());
    }
    EXPECT_FALSE (gzipDecompressBlock (zlibPacked.getData(), zlibPacked.getSize(), unpacked, 1 << 20));
}

TEST (ResourceFile, BytesThatAreNotUtf8AreNeverDecodedAsText)
{
    TempFolder temp;
    const auto file = temp / "bytes.orv";
    const auto path = file.getFullPathName();

    // A signature ending inside a multi-byte sequence, and an entry whose name is not UTF-8.
    writeContainerOrFail (file, { makeTextItem ("data", "content"),
                                  makeItem ("__SIG__", juce::MemoryBlock ("abc\xe2\x82", 5)),
                                  makeTextItem ("xx", "second") });
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The name field of the third record starts at 16 + 2 * 96 = 208.
    const size_t secondName = 16 + 2 * 96;
    // 0xff is never valid in UTF-8, and 0xc3 starts a two-byte sequence that has no follow-on byte
    // here.
    bytes[secondName] = (char) 0xff;
    bytes[secondName + 1] = (char) 0xc3;
    file.replaceWithData (bytes.getData(), bytes.getSize());

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (path, error));
    // The two raw bytes come back as two characters, the first with code 0xff, rather than being
    // decoded as UTF-8.
    EXPECT_EQ (rf.getEntries()[2].getName().length(), 2);
    EXPECT_EQ (rf.getEntries()[2].getName()[0], (juce::juce_wchar) 0xff);
    // The signature's bytes end part-way through a multi-byte sequence; verification fails with
    // the usual message.
    EXPECT_FALSE (rf.verifySignature (keys().publicKey.toString(), error, false));
    EXPECT_EQ (error, "RSA signature verification FAILED for: " + path);
}

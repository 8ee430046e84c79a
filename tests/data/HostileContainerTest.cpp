/*
 * Feeds hand-built and damaged .orv containers to ResourceFile and VoiceLibrary and checks that
 * each either fails with its message or gives its documented result. rawContainer writes the
 * 16-byte header, 96-byte directory records and payloads directly. signedContainer adds a
 * "__SIG__" entry computed over the decoded "data" and "__META__" contents. putU32 and putU64
 * patch header and record fields after the fact. The first test runs a table of cases through
 * open, readEntryAt, verifySignature and loadBankFile. The second varies only the signature entry.
 * The third measures peak resident memory while verifying many records that share one gzip bomb.
 */
#include "PresetTestHelpers.h"

#include "data/GzipBlock.h"
#include "data/SafeJson.h"

#include <fstream>
#include <functional>
#include <optional>
#include <zlib.h>

namespace
{
// One directory record and its payload. In the cases below, flags 1 marks a gzip-compressed
// payload and 0 a stored one.
struct RawEntry
{
    juce::String name;
    std::uint32_t flags = 0;
    juce::MemoryBlock payload;
};

// A container laid out by hand, so that tests can store payloads the writer never would.
juce::MemoryBlock rawContainer (const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out;
    // Header: an 8-byte magic, major version 1, minor version 0 and a 32-bit entry count, 16 bytes
    // in all, written little-endian.
    out.write ("ORVRES\0\0", 8);
    out.writeShort (1);
    out.writeShort (0);
    out.writeInt ((int) entries.size());
    // Payloads start after the header and every record; with three entries that is 16 + 288 = 304.
    auto offset = (juce::int64) (16 + 96 * entries.size());

    for (const auto& e : entries)
    {
        // Each record is 96 bytes: a 64-byte name, a zero word, the flags, then three 64-bit
        // fields (offset, and the payload size written twice). The offset field therefore sits at
        // +72 and the first size at +80.
        ResourceEntry record;
        record.setName (e.name);
        out.write (record.name, 64);
        out.writeInt (0);
        out.writeInt ((int) e.flags);
        out.writeInt64 (offset);
        out.writeInt64 ((juce::int64) e.payload.getSize());
        out.writeInt64 ((juce::int64) e.payload.getSize());
        // Payloads are laid back to back in entry order, so each offset is the previous offset
        // plus the previous size.
        offset += (juce::int64) e.payload.getSize();
    }

    for (const auto& e : entries)
        out.write (e.payload.getData(), e.payload.getSize());

    return out.getMemoryBlock();
}

juce::MemoryBlock gzipOf (const juce::MemoryBlock& data)
{
    juce::MemoryBlock packed;
    gzipCompressBlock (data, packed);
    return packed;
}

// A small gzip stream that decodes to `size` zero bytes.
juce::MemoryBlock gzipBomb (size_t size)
{
    z_stream s {};
    // Level 1 with window bits 16 + MAX_WBITS produces a gzip wrapper, which the reader's gzip
    // path expects.
    deflateInit2 (&s, 1, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> zeros (1 << 20, 0), chunk (1 << 16);
    juce::MemoryOutputStream out;

    // Feeds up to 1 MiB of zeros per pass and finishes the stream on the last pass. The inner loop
    // drains output while a chunk comes back full. For bombLimit + 1 bytes that is five passes:
    // four of 1 MiB and one of a single byte.
    for (size_t left = size;;)
    {
        const auto n = juce::jmin (left, zeros.size());
        s.next_in = zeros.data();
        s.avail_in = (uInt) n;
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;

        do
        {
            s.next_out = chunk.data();
            s.avail_out = (uInt) chunk.size();
            deflate (&s, flush);
            out.write (chunk.data(), chunk.size() - s.avail_out);
        } while (s.avail_out == 0);

        if (flush == Z_FINISH)
            break;
    }

    deflateEnd (&s);
    return out.getMemoryBlock();
}

void putU64 (juce::MemoryBlock& b, size_t offset, std::uint64_t v)
{
    // Writes little-endian byte by byte, matching the order the container's writer uses, whatever
    // the host's byte order.
    for (int i = 0; i < 8; ++i)
        b[offset + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
}

void putU32 (juce::MemoryBlock& b, size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
}

juce::MemoryBlock cut (const juce::MemoryBlock& b, size_t size)
{
    // Never longer than the input, so cutting at or past the end returns an unchanged copy.
    return juce::MemoryBlock (b.getData(), juce::jmin (size, b.getSize()));
}

const juce::MemoryBlock& dataContent()
{
    // Built once and shared, so every container in the file carries the same "data" content to
    // compare against.
    static const auto content = randomBytes (3000, 99);
    return content;
}

juce::MemoryBlock validMeta()
{
    // Metadata of kind orvane_voice_bank, format 1 and an empty voices list; the intact case
    // expects the bank to be accepted with it.
    return jsonBlock (jsonObject ({ { "kind", "orvane_voice_bank" }, { "format_version", 1 }, { "voices", juce::Array<juce::var>() } }));
}

// The "__SIG__" text for these signed bytes.
juce::String signatureOver (const juce::MemoryBlock& signedBytes, const juce::RSAKey& privateKey)
{
    // Signs one item holding the given bytes and returns the first item's text. The intact case
    // relies on this matching the signature over the real entries' decoded contents in order.
    return BankSigner (privateKey).sign ({ makeItem ("signed", signedBytes) }).getFirst().data.toString();
}

juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryOutputStream all;

    for (const auto& p : parts)
        all << p;

    return all.getMemoryBlock();
}

// The "__SIG__" text that signs the intact contents of "data" and "__META__".
const juce::String& intactSignature()
{
    // The signed bytes are the decoded "data" followed by the decoded "__META__", with "__SIG__"
    // itself left out. Computed once and reused by every container.
    static const juce::String text = signatureOver (joined ({ dataContent(), validMeta() }), BankSigningKeys::get().privateKey);
    return text;
}

juce::MemoryBlock textBlock (const juce::String& s)
{
    return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8());
}

// "__SIG__" (plain text, signing the intact contents), then "data" and "__META__" with the
// payloads given.
juce::MemoryBlock signedContainer (const juce::MemoryBlock& dataPayload, const juce::MemoryBlock& metaPayload,
                                   std::vector<RawEntry> more = {})
{
    // The signature entry is stored plain (flags 0). "data" and "__META__" are flagged gzip. Extra
    // entries are appended, so they start at record 3.
    std::vector<RawEntry> entries { { "__SIG__", 0, textBlock (intactSignature()) }, { "data", 1, dataPayload }, { "__META__", 1, metaPayload } };
    entries.insert (entries.end(), more.begin(), more.end());
    return rawContainer (entries);
}

// Directory record i starts at 16 + 96 i; its offset field at +72, stored size at +80.
constexpr size_t recordOffsetField (int i) { return 16 + 96 * (size_t) i + 72; }
// Example: record 1's size field is at 16 + 96 + 80 = 192.
constexpr size_t recordSizeField (int i) { return 16 + 96 * (size_t) i + 80; }

// How a case must come out: open fails with a message, it opens with no entries, "data" cannot be
// read, or "data" reads back intact.
enum class Expect { openFails, opensEmpty, dataUnreadable, dataReadable };

struct Case
{
    juce::String what;
    juce::MemoryBlock bytes;
    Expect expect;
    juce::String messageStart;      // for openFails
    // Whether loadBankFile must accept the file; empty means that result is not checked.
    std::optional<bool> bankAccepted;
};
} // namespace

TEST (HostileContainer, EveryDamageGivesACleanFailureOrItsDocumentedResult)
{
    // The reference file: "__SIG__" (signing the rest), "data" (gzip), then "__META__" (gzip).
    // It is the only one whose signature holds: every damage below must make the check fail
    // cleanly, with its message.
    const auto good = signedContainer (gzipOf (dataContent()), gzipOf (validMeta()));
    const auto length = good.getSize();
    // End of the three-record directory: 16 + 3 × 96 = 304.
    const size_t directoryEnd = 16 + 3 * 96;
    // "__META__" is the last payload, so it starts its compressed size before the end of the file.
    const size_t metaStart = length - gzipOf (validMeta()).getSize();

    // The bomb is measured against a lowered limit, which works as the real one does, so that
    // the test need not inflate 256 MB.
    constexpr size_t bombLimit = 4 * 1024 * 1024;
    // Cases are opened with setEntrySizeLimit (bombLimit), while the real limit must stay above
    // 100 MB.
    static_assert (ResourceFile::maxEntryBytes > 100 * 1024 * 1024, "long imported sequences must stay readable");

    std::vector<Case> cases;
    auto add = [&] (juce::String what, juce::MemoryBlock bytes, Expect e, juce::String message = {}, std::optional<bool> bank = {})
    { cases.push_back ({ std::move (what), std::move (bytes), e, std::move (message), bank }); };

    // Truncation at and around every header and directory boundary.
    for (size_t n : { 0u, 1u, 4u, 7u })
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::openFails, "Not a valid .orv resource file:\n");

    // At 8 or 9 bytes the magic is whole but the major version is incomplete; the expected message
    // reads it as 0.0.
    for (size_t n : { 8u, 9u })
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::openFails, "Unsupported resource file version 0.0");

    for (size_t n : { 10u, 11u, 12u, 13u, 15u }) // inside the minor version or the count: no entries
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::opensEmpty, {}, false);

    // The count still reads 3 but the directory stops short, so the file is reported as damaged.
    for (size_t n : { (size_t) 16, (size_t) 17, (size_t) 16 + 95, (size_t) 16 + 96, directoryEnd - 1 })
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::openFails, "Damaged .orv resource file");

    // A complete directory with no payloads opens, but "data" cannot be read and the bank is
    // rejected.
    add ("directory only", cut (good, directoryEnd), Expect::dataUnreadable, {}, false);
    add ("cut inside the first payload", cut (good, directoryEnd + 10), Expect::dataUnreadable, {}, false);
    // Cutting only into "__META__" leaves "data" intact, but the bank is rejected.
    add ("cut inside the last payload", cut (good, length - 1), Expect::dataReadable, {}, false);
    add ("cut at the last payload", cut (good, metaStart), Expect::dataReadable, {}, false);
    add ("intact", good, Expect::dataReadable, {}, true);

    // Counts.
    {
        auto b = good;
        // The entry count is the 32-bit field at byte 12.
        putU32 (b, 12, 0xffffffffu);
        add ("count 0xFFFFFFFF", b, Expect::openFails, "Damaged .orv resource file");
        putU32 (b, 12, 4); // the fourth record is read from payload bytes: junk, but inside the file
        add ("count one past the directory", b, Expect::dataReadable, {}, true);
        // Enough records that the directory would run past the end of the file: (length - 16) / 96
        // + 1.
        putU32 (b, 12, (std::uint32_t) ((length - 16) / 96 + 1));
        add ("count past the end of the file", b, Expect::openFails, "Damaged .orv resource file");
        // With a count of 2 only "__SIG__" and "data" are listed: "data" reads, but the bank
        // without metadata is rejected.
        putU32 (b, 12, 2);
        add ("count smaller than the directory", b, Expect::dataReadable, {}, false);
        putU32 (b, 12, 0);
        add ("count 0", b, Expect::opensEmpty, {}, false);
    }

    // Offsets and sizes.
    const auto withField = [&] (size_t field, std::uint64_t value) { auto b = good; putU64 (b, field, value); return b; };
    // Record 1 is "data"; each of these moves its payload outside the file, so only that read
    // fails.
    add ("offset one past the end", withField (recordOffsetField (1), length + 1), Expect::dataUnreadable, {}, true);
    add ("offset at the end", withField (recordOffsetField (1), length), Expect::dataUnreadable, {}, true);
    add ("offset near 2^64", withField (recordOffsetField (1), ~(std::uint64_t) 0 - 2), Expect::dataUnreadable, {}, true);
    // Record 2 is "__META__": asking one byte past the end spoils the metadata but not "data".
    add ("size one past the end", withField (recordSizeField (2), length - metaStart + 1), Expect::dataReadable, {}, false);
    add ("size near 2^64", withField (recordSizeField (1), ~(std::uint64_t) 0), Expect::dataUnreadable, {}, true);
    add ("size of 4 GB", withField (recordSizeField (1), (std::uint64_t) 1 << 32), Expect::dataUnreadable, {}, true);
    {
        // offset + size wraps round to a small number.
        auto b = withField (recordOffsetField (1), ~(std::uint64_t) 0 - 10);
        putU64 (b, recordSizeField (1), 20);
        add ("offset plus size wrapping", b, Expect::dataUnreadable, {}, true);
    }

    // Gzip payloads.
    {
        const auto packed = gzipOf (dataContent());
        auto badCrc = packed;
        // A gzip stream ends with a 4-byte CRC32 and then a 4-byte length, both little-endian.
        // Byte size - 6 lies in the CRC, and byte size - 3 in the length.
        badCrc[packed.getSize() - 6] = (char) (badCrc[packed.getSize() - 6] ^ 0x40);
        add ("bad CRC", signedContainer (badCrc, gzipOf (validMeta())), Expect::dataUnreadable, {}, true);

        auto badSize = packed;
        badSize[packed.getSize() - 3] = (char) (badSize[packed.getSize() - 3] ^ 0x01);
        add ("bad length trailer", signedContainer (badSize, gzipOf (validMeta())), Expect::dataUnreadable, {}, true);

        // Dropping 8 bytes removes the whole trailer.
        add ("missing trailer", signedContainer (cut (packed, packed.getSize() - 8), gzipOf (validMeta())),
             Expect::dataUnreadable, {}, true);
        add ("stream cut in half", signedContainer (cut (packed, packed.getSize() / 2), gzipOf (validMeta())),
             Expect::dataUnreadable, {}, true);
        add ("flagged but not gzip", signedContainer (dataContent(), gzipOf (validMeta())),
             Expect::dataUnreadable, {}, true);
        // Decodes to one byte more than the lowered limit.
        add ("gzip bomb", signedContainer (gzipBomb (bombLimit + 1), gzipOf (validMeta())),
             Expect::dataUnreadable, {}, true);
        // "__META__" cut to 12 bytes: "data" still reads, but the bank is rejected.
        add ("meta damaged", signedContainer (packed, cut (gzipOf (validMeta()), 12)),
             Expect::dataReadable, {}, false);
    }

    // A hostile signature record, and a directory pointing many records at one payload that
    // decodes to the full entry limit. Each record alone is readable; all of them together
    // would be more than can be held (and more than is worth decoding), so the signature check
    // must stop on the way without gathering them.
    {
        const auto packed = gzipOf (dataContent());
        auto sigBomb = good;
        // Compressed, this signature is under maxSignatureBytes, as asserted; decoded it is four
        // times the bound, so only a decoded-size check can stop it.
        const auto sigPayload = gzipBomb (4 * ResourceFile::maxSignatureBytes);
        ASSERT_LT (sigPayload.getSize(), ResourceFile::maxSignatureBytes);
        sigBomb = rawContainer ({ { "__SIG__", 1, sigPayload }, { "data", 1, packed }, { "__META__", 1, gzipOf (validMeta()) } });
        add ("signature a gzip bomb", sigBomb, Expect::dataReadable, {}, true);

        // Record 3 gets a bomb that decodes to exactly the limit. Records 4 onward start empty and
        // are then pointed at record 3's payload.
        constexpr int sharing = 4096;
        std::vector<RawEntry> more { { "shared 0", 1, gzipBomb (bombLimit) } };

        for (int i = 1; i < sharing; ++i)
            more.push_back ({ "shared " + juce::String (i), 1, {} });

        auto b = signedContainer (packed, gzipOf (validMeta()), more);
        juce::MemoryInputStream fields (b, false);
        // Reads back record 3's offset and size, which are little-endian like the fields written.
        fields.setPosition ((juce::int64) recordOffsetField (3));
        const auto sharedOffset = (std::uint64_t) fields.readInt64();
        const auto sharedSize = (std::uint64_t) fields.readInt64();

        // Patches records 4 to 4098, so 4095 more records read the same stored bytes.
        for (int i = 4; i < 3 + sharing; ++i)
        {
            putU64 (b, recordOffsetField (i), sharedOffset);
            putU64 (b, recordSizeField (i), sharedSize);
        }

        add (juce::String (sharing) + " records sharing one payload at the entry limit", b, Expect::dataReadable, {}, true);
    }

    // Hostile metadata.
    {
        // 100000 levels of nesting each, for both arrays and objects.
        const auto deepArrays = juce::String::repeatedString ("[", 100000);
        const auto deepObjects = juce::String::repeatedString ("{\"a\":", 100000) + "1" + juce::String::repeatedString ("}", 100000);
        // The same run of brackets inside a string value must not count as nesting; this bank is
        // accepted.
        const auto deepButQuoted = "{\"kind\":\"orvane_voice_bank\",\"format_version\":1,\"description\":\""
                                   + juce::String::repeatedString ("[", 100000) + "\",\"voices\":[]}";
        // Holds bytes that are not valid UTF-8 inside a string value.
        const juce::MemoryBlock notUtf8 ("{\"kind\":\"\xff\xfe\"}", 14);
        juce::MemoryBlock withZero = validMeta();
        // Puts a zero byte into otherwise valid JSON text.
        withZero[5] = 0;
        const auto metaOf = [&] (const juce::MemoryBlock& meta)
        { return signedContainer (gzipOf (dataContent()), gzipOf (meta)); };
        const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

        add ("deep JSON arrays", metaOf (text (deepArrays)), Expect::dataReadable, {}, false);
        add ("deep JSON objects", metaOf (text (deepObjects)), Expect::dataReadable, {}, false);
        add ("brackets inside a string", metaOf (text (deepButQuoted)), Expect::dataReadable, {}, true);
        add ("metadata not UTF-8", metaOf (notUtf8), Expect::dataReadable, {}, false);
        add ("metadata with a zero byte", metaOf (withZero), Expect::dataReadable, {}, false);
        // Padding with maxJsonBytes spaces pushes the text past the JSON size limit.
        add ("oversized metadata", metaOf (text (validMeta().toString() + juce::String::repeatedString (" ", (int) maxJsonBytes))),
             Expect::dataReadable, {}, false);
        // Number limits: a 19-digit number and a 5-digit exponent are refused, while an 18-digit
        // number, a 4-digit exponent and long digits inside a string are accepted.
        add ("a 19-digit number", metaOf (text ("{\"kind\":\"orvane_voice_bank\",\"format_version\":1,\"voices\":[],"
                                                 "\"x\":1000000000000000000}")),
             Expect::dataReadable, {}, false);
        add ("a 5-digit exponent", metaOf (text ("{\"kind\":\"orvane_voice_bank\",\"format_version\":1,\"voices\":[],"
                                                 "\"x\":1e40024}")),
             Expect::dataReadable, {}, false);
        add ("an 18-digit number, a 4-digit exponent and long digits in a string",
             metaOf (text ("{\"kind\":\"orvane_voice_bank\",\"format_version\":1,\"voices\":[],"
                           "\"x\":100000000000000000,\"z\":-1.5E-0300,\"y\":\"12345678901234567890123\"}")),
             Expect::dataReadable, {}, true);
        add ("metadata a JSON array", metaOf (text ("[1,2,3]")), Expect::dataReadable, {}, false);
        // Numbers far out of range still parse and the bank is accepted; the library must still
        // hold no voices, as checked for every case.
        add ("metadata numbers out of range", metaOf (text ("{\"kind\":\"orvane_voice_bank\",\"format_version\":1,\"voices\":"
                                                           "[{\"bands\":1e300,\"kernel_len\":-1e300,\"centre_sample\":1e999}]}")),
             Expect::dataReadable, {}, true);
    }

    TempFolder temp;
    const auto file = temp / "hostile.orv";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        // Each case rewrites the same file from scratch.
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.appendData (c.bytes.getData(), c.bytes.getSize()));

        ResourceFile rf;
        rf.setEntrySizeLimit (bombLimit);
        juce::String error;
        const bool opened = rf.open (file.getFullPathName(), error);

        // Opening fails with the expected prefix, the message ends with the path, and no entries
        // are kept.
        if (c.expect == Expect::openFails)
        {
            EXPECT_FALSE (opened);
            EXPECT_TRUE (error.startsWith (c.messageStart)) << error;
            EXPECT_TRUE (error.endsWith (file.getFullPathName()));
            EXPECT_TRUE (rf.getEntries().empty());
        }
        else
        {
            ASSERT_TRUE (opened) << error;

            if (c.expect == Expect::opensEmpty)
            {
                EXPECT_TRUE (rf.getEntries().empty());
            }

            juce::MemoryBlock content;
            // When there is no "data" record, findEntry gives a negative index, and the read must
            // fail like any other unreadable case.
            const bool readable = rf.readEntryAt (rf.findEntry ("data"), content);

            if (c.expect == Expect::dataReadable)
            {
                EXPECT_TRUE (readable);
                EXPECT_EQ (content, dataContent());
            }
            else
            {
                EXPECT_FALSE (readable);
                EXPECT_TRUE (content.isEmpty());
                // Reading by name must give the same empty result.
                EXPECT_TRUE (rf.readEntry ("data").isEmpty());
            }

            // The signature check reads every entry: only the untouched file verifies, and every
            // damage fails cleanly with its message.
            const auto publicKey = BankSigningKeys::get().publicKey.toString();
            juce::String verifyError;
            const bool verified = rf.verifySignature (publicKey, verifyError, true);

            if (c.bytes == good)
            {
                EXPECT_TRUE (verified) << verifyError;
            }
            else
            {
                EXPECT_FALSE (verified);
                // Which message appears depends on whether a "__SIG__" record survived: a file
                // without one is reported as unsigned.
                EXPECT_EQ (verifyError, (rf.findEntry ("__SIG__") >= 0 ? "RSA signature verification FAILED for: "
                                                                       : "Resource file is not signed: ")
                                            + file.getFullPathName());
            }

            if (c.expect == Expect::dataUnreadable)
            {
                // Every unreadable-data case keeps its signature record, so the damage is reported
                // as a verification failure.
                EXPECT_GE (rf.findEntry ("__SIG__"), 0) << "a damaged entry of a signed file";
            }
        }

        VoiceLibrary library;
        const bool accepted = library.loadBankFile (file, false);

        if (c.bankAccepted.has_value())
        {
            EXPECT_EQ (accepted, *c.bankAccepted);
        }

        // Even accepted banks add no voices, since their metadata lists none.
        EXPECT_TRUE (library.getVoices().empty());
    }
}

namespace
{
juce::MemoryBlock writeAndVerify (const juce::File& file, const juce::MemoryBlock& bytes, size_t entryLimit,
                                  bool& verified, juce::String& error)
{
    // verified is cleared first, so a failed open leaves it false and returns empty data.
    file.replaceWithData (bytes.getData(), bytes.getSize());
    ResourceFile rf;
    rf.setEntrySizeLimit (entryLimit);
    verified = false;

    if (! rf.open (file.getFullPathName(), error))
        return {};

    error = {};
    verified = rf.verifySignature (BankSigningKeys::get().publicKey.toString(), error, true);
    // "data" is read after the check, so callers can see whether verification disturbed later
    // reads.
    return rf.readEntry ("data");
}

// Peak resident memory of this process in bytes, from the kernel's own count.
juce::int64 peakResidentBytes()
{
    // Reads VmHWM, the kernel's high-water mark of resident memory in kB. Returns -1 where
    // /proc/self/status is missing or the line is absent.
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return juce::String (line.substr (6)).trim().getLargeIntValue() * 1024;

    return -1;
}

// Lowers the peak count to the present use; false where the system cannot.
bool resetPeakResident()
{
    std::ofstream clear ("/proc/self/clear_refs");
    // Writing "5" to clear_refs resets the peak resident count on Linux.
    clear << "5";
    clear.flush();
    // False when the write or the read-back fails; the memory check is then skipped.
    return clear.good() && peakResidentBytes() > 0;
}
} // namespace

TEST (HostileContainer, DamagedSignaturesFailCleanlyAndLoseNothing)
{
    const auto packed = gzipOf (dataContent());
    const auto meta = gzipOf (validMeta());
    const auto& sig = intactSignature();
    const auto sigLength = (size_t) sig.getNumBytesAsUTF8();
    const auto good = signedContainer (packed, meta);
    const auto& signingKey = BankSigningKeys::get().privateKey;

    // Only the signature entry's payload and flags vary; "data" and "__META__" stay as in the
    // intact file.
    const auto withSig = [&] (juce::MemoryBlock sigPayload, std::uint32_t flags = 0)
    { return rawContainer ({ { "__SIG__", flags, std::move (sigPayload) }, { "data", 1, packed }, { "__META__", 1, meta } }); };
    const auto withField = [&] (size_t field, std::uint64_t value) { auto b = good; putU64 (b, field, value); return b; };
    const auto spaces = [] (size_t n) { return juce::String::repeatedString (" ", (int) n); };

    // A second key pair, 512-bit from fixed seeds, to sign with a key that does not match.
    juce::RSAKey otherPublic, otherPrivate;
    const int seeds[] = { 3, 7, 11, 13 };
    juce::RSAKey::createKeyPair (otherPublic, otherPrivate, 512, seeds, 4);

    // An empty signature gets its own message; every other failure gets the verification-failed
    // message.
    enum Result { verifies, fails, empty };
    struct SigCase { const char* what; juce::MemoryBlock bytes; Result result; };

    // Trailing spaces are tolerated up to maxSignatureBytes in total, and one byte more fails.
    // "offset at the data payload" points the signature at the start of the gzip "data" bytes, at
    // 304 + sigLength.
    const SigCase cases[] = {
        { "intact", good, verifies },
        { "compressed", withSig (gzipOf (textBlock (sig)), 1), verifies },
        { "padded with white space to the bound", withSig (textBlock (sig + spaces (ResourceFile::maxSignatureBytes - sigLength))), verifies },

        // Truncated.
        { "cut in half", withSig (textBlock (sig.substring (0, sig.length() / 2))), fails },
        { "last digit missing", withSig (textBlock (sig.dropLastCharacters (1))), fails },
        { "stored size one short", withField (recordSizeField (0), sigLength - 1), fails },
        { "compressed stream cut", withSig (cut (gzipOf (textBlock (sig)), 20), 1), fails },

        // Wrong size or place.
        { "stored size 0", withField (recordSizeField (0), 0), empty },
        { "stored size past the end", withField (recordSizeField (0), good.getSize()), fails },
        { "stored size near 2^64", withField (recordSizeField (0), ~(std::uint64_t) 0), fails },
        { "offset past the end", withField (recordOffsetField (0), good.getSize() + 1), fails },
        { "offset at the data payload", withField (recordOffsetField (0), 16 + 3 * 96 + sigLength), fails },
        { "one byte past the bound", withSig (textBlock (sig + spaces (ResourceFile::maxSignatureBytes + 1 - sigLength))), fails },
        { "decoding past the bound", withSig (gzipOf (textBlock (sig + spaces (4 * ResourceFile::maxSignatureBytes))), 1), fails },

        // Garbage.
        { "no hexadecimal digit", withSig (textBlock ("no sign, only pun!")), fails },
        { "zero", withSig (textBlock ("0000")), fails },
        { "random bytes", withSig (randomBytes (256, 7)), fails },
        { "flagged as gzip but plain text", withSig (textBlock (sig), 1), fails },

        // A well-formed signature over other bytes.
        { "over the data only", withSig (textBlock (signatureOver (dataContent(), signingKey))), fails },
        { "over the entries in the other order", withSig (textBlock (signatureOver (joined ({ validMeta(), dataContent() }), signingKey))), fails },
        { "over the stored, not the decoded, bytes", withSig (textBlock (signatureOver (joined ({ packed, meta }), signingKey))), fails },
        { "made with another key", withSig (textBlock (signatureOver (joined ({ dataContent(), validMeta() }), otherPrivate))), fails },

        // Only the first signature record counts; every one of them is left out of the signed bytes.
        { "a damaged signature before the intact one",
          rawContainer ({ { "__SIG__", 0, textBlock ("0badc0de") }, { "__SIG__", 0, textBlock (sig) }, { "data", 1, packed }, { "__META__", 1, meta } }),
          fails },
        { "the intact signature before a damaged one",
          rawContainer ({ { "__SIG__", 0, textBlock (sig) }, { "__SIG__", 0, textBlock ("0badc0de") }, { "data", 1, packed }, { "__META__", 1, meta } }),
          verifies },
    };

    TempFolder temp;
    const auto file = temp / "signed.orv";
    const auto path = file.getFullPathName();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bool verified = false;
        juce::String error;
        // Uses the full entry limit, so only the signature's own bounds decide these cases.
        const auto data = writeAndVerify (file, c.bytes, ResourceFile::maxEntryBytes, verified, error);

        EXPECT_EQ (verified, c.result == verifies);
        EXPECT_EQ (error, c.result == verifies ? juce::String()
                          : c.result == empty  ? "Signature entry (__SIG__) is empty in: " + path
                                               : "RSA signature verification FAILED for: " + path);

        // The check reads only: the file and its other entries are as they were.
        EXPECT_EQ (data, dataContent());
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, c.bytes);
    }
}

TEST (HostileContainer, SignatureCheckOfRecordsSharingOnePayloadStaysBounded)
{
    // 256 records all pointing at one stored gzip stream that decodes to the entry limit: each
    // record alone may be read, but gathering them would take 256 times the limit (1 GB here;
    // 64 GB at the full limit).
    constexpr size_t limit = 4 * 1024 * 1024;
    constexpr int sharing = 256;
    const auto packed = gzipOf (dataContent());
    const auto meta = gzipOf (validMeta());

    std::vector<RawEntry> more { { "shared 0", 1, gzipBomb (limit) } };

    for (int i = 1; i < sharing; ++i)
        more.push_back ({ "shared " + juce::String (i), 1, {} });

    // Records 0 to 2 are the signature, "data" and "__META__", record 3 is the bomb, and records 4
    // to 258 are pointed at it below, 255 of them.
    auto bytes = signedContainer (packed, meta, more);
    juce::MemoryInputStream fields (bytes, false);
    fields.setPosition ((juce::int64) recordOffsetField (3));
    const auto sharedOffset = (std::uint64_t) fields.readInt64();
    const auto sharedSize = (std::uint64_t) fields.readInt64();

    for (int i = 4; i < 3 + sharing; ++i)
    {
        putU64 (bytes, recordOffsetField (i), sharedOffset);
        putU64 (bytes, recordSizeField (i), sharedSize);
    }

    TempFolder temp;
    const auto file = temp / "shared.orv";
    const auto path = file.getFullPathName();
    bool verified = true;
    juce::String error;

    // The peak is reset just before the check, so any growth is what verification itself used.
    const bool measured = resetPeakResident();
    const auto before = peakResidentBytes();
    const auto data = writeAndVerify (file, bytes, limit, verified, error);
    const auto grown = peakResidentBytes() - before;

    EXPECT_FALSE (verified);
    EXPECT_EQ (error, "RSA signature verification FAILED for: " + path);
    EXPECT_EQ (data, dataContent());

    // The check holds a few chunks at a time, not the records' contents.
    if (measured)
    {
        // Growth must stay under 64 MiB, far below the 1 GiB that gathering all 256 records would
        // take.
        EXPECT_LT (grown, (juce::int64) 64 * 1024 * 1024);
    }

    // All the signed contents together may be as large as one entry, and no larger.
    const auto signedSize = dataContent().getSize() + validMeta().getSize();
    // The signed content is 3000 bytes of data plus the metadata. A limit equal to that total
    // verifies, and one byte less fails, so the limit also bounds what the check gathers for
    // signing.
    writeAndVerify (file, signedContainer (packed, meta), signedSize, verified, error);
    EXPECT_TRUE (verified) << error;
    writeAndVerify (file, signedContainer (packed, meta), signedSize - 1, verified, error);
    EXPECT_FALSE (verified);
    EXPECT_EQ (error, "RSA signature verification FAILED for: " + path);
}

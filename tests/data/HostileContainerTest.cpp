#include "DataTestHelpers.h"

#include "data/GzipBlock.h"
#include "data/SafeJson.h"

#include <functional>
#include <optional>
#include <zlib.h>

namespace
{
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
    out.write ("ORVRES\0\0", 8);
    out.writeShort (1);
    out.writeShort (0);
    out.writeInt ((int) entries.size());
    auto offset = (juce::int64) (16 + 96 * entries.size());

    for (const auto& e : entries)
    {
        ResourceEntry record;
        record.setName (e.name);
        out.write (record.name, 64);
        out.writeInt (0);
        out.writeInt ((int) e.flags);
        out.writeInt64 (offset);
        out.writeInt64 ((juce::int64) e.payload.getSize());
        out.writeInt64 ((juce::int64) e.payload.getSize());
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
    deflateInit2 (&s, 1, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> zeros (1 << 20, 0), chunk (1 << 16);
    juce::MemoryOutputStream out;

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
    return juce::MemoryBlock (b.getData(), juce::jmin (size, b.getSize()));
}

const juce::MemoryBlock& dataContent()
{
    static const auto content = randomBytes (3000, 99);
    return content;
}

juce::MemoryBlock validMeta()
{
    return jsonBlock (jsonObject ({ { "kind", "orvane_voice_bank" }, { "format_version", 1 }, { "voices", juce::Array<juce::var>() } }));
}

// Directory record i starts at 16 + 96 i; its offset field at +72, stored size at +80.
constexpr size_t recordOffsetField (int i) { return 16 + 96 * (size_t) i + 72; }
constexpr size_t recordSizeField (int i) { return 16 + 96 * (size_t) i + 80; }

enum class Expect { openFails, opensEmpty, dataUnreadable, dataReadable };

struct Case
{
    juce::String what;
    juce::MemoryBlock bytes;
    Expect expect;
    juce::String messageStart;      // for openFails
    std::optional<bool> bankAccepted;
};
} // namespace

TEST (HostileContainer, EveryDamageGivesACleanFailureOrItsDocumentedResult)
{
    // The reference file: "data" (gzip), then "__META__" (gzip).
    const auto good = rawContainer ({ { "data", 1, gzipOf (dataContent()) }, { "__META__", 1, gzipOf (validMeta()) } });
    const auto length = good.getSize();
    const size_t directoryEnd = 16 + 2 * 96;
    const size_t metaStart = length - gzipOf (validMeta()).getSize();

    // The bomb is measured against a lowered limit, which works as the real one does, so that
    // the test need not inflate 256 MB.
    constexpr size_t bombLimit = 4 * 1024 * 1024;
    static_assert (ResourceFile::maxEntryBytes > 100 * 1024 * 1024, "long imported sequences must stay readable");

    std::vector<Case> cases;
    auto add = [&] (juce::String what, juce::MemoryBlock bytes, Expect e, juce::String message = {}, std::optional<bool> bank = {})
    { cases.push_back ({ std::move (what), std::move (bytes), e, std::move (message), bank }); };

    // Truncation at and around every header and directory boundary.
    for (size_t n : { 0, 1, 4, 7 })
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::openFails, "Not a valid .orv resource file:\n");

    for (size_t n : { 8, 9 })
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::openFails, "Unsupported resource file version 0.0");

    for (size_t n : { 10, 11, 12, 13, 15 }) // inside the minor version or the count: no entries
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::opensEmpty, {}, false);

    for (size_t n : { (size_t) 16, (size_t) 17, (size_t) 16 + 95, (size_t) 16 + 96, directoryEnd - 1 })
        add ("cut at " + juce::String ((int) n), cut (good, n), Expect::openFails, "Damaged .orv resource file");

    add ("directory only", cut (good, directoryEnd), Expect::dataUnreadable, {}, false);
    add ("cut inside the first payload", cut (good, directoryEnd + 10), Expect::dataUnreadable, {}, false);
    add ("cut inside the last payload", cut (good, length - 1), Expect::dataReadable, {}, false);
    add ("cut at the last payload", cut (good, metaStart), Expect::dataReadable, {}, false);
    add ("intact", good, Expect::dataReadable, {}, true);

    // Counts.
    {
        auto b = good;
        putU32 (b, 12, 0xffffffffu);
        add ("count 0xFFFFFFFF", b, Expect::openFails, "Damaged .orv resource file");
        putU32 (b, 12, 3); // the third record is read from payload bytes: junk, but inside the file
        add ("count one past the directory", b, Expect::dataReadable, {}, true);
        putU32 (b, 12, (std::uint32_t) ((length - 16) / 96 + 1));
        add ("count past the end of the file", b, Expect::openFails, "Damaged .orv resource file");
        putU32 (b, 12, 1);
        add ("count smaller than the directory", b, Expect::dataReadable, {}, false);
        putU32 (b, 12, 0);
        add ("count 0", b, Expect::opensEmpty, {}, false);
    }

    // Offsets and sizes.
    const auto withField = [&] (size_t field, std::uint64_t value) { auto b = good; putU64 (b, field, value); return b; };
    add ("offset one past the end", withField (recordOffsetField (0), length + 1), Expect::dataUnreadable, {}, true);
    add ("offset at the end", withField (recordOffsetField (0), length), Expect::dataUnreadable, {}, true);
    add ("offset near 2^64", withField (recordOffsetField (0), ~(std::uint64_t) 0 - 2), Expect::dataUnreadable, {}, true);
    add ("size one past the end", withField (recordSizeField (1), length - metaStart + 1), Expect::dataReadable, {}, false);
    add ("size near 2^64", withField (recordSizeField (0), ~(std::uint64_t) 0), Expect::dataUnreadable, {}, true);
    add ("size of 4 GB", withField (recordSizeField (0), (std::uint64_t) 1 << 32), Expect::dataUnreadable, {}, true);
    {
        // offset + size wraps round to a small number.
        auto b = withField (recordOffsetField (0), ~(std::uint64_t) 0 - 10);
        putU64 (b, recordSizeField (0), 20);
        add ("offset plus size wrapping", b, Expect::dataUnreadable, {}, true);
    }

    // Gzip payloads.
    {
        const auto packed = gzipOf (dataContent());
        auto badCrc = packed;
        badCrc[packed.getSize() - 6] = (char) (badCrc[packed.getSize() - 6] ^ 0x40);
        add ("bad CRC", rawContainer ({ { "data", 1, badCrc }, { "__META__", 1, gzipOf (validMeta()) } }), Expect::dataUnreadable, {}, true);

        auto badSize = packed;
        badSize[packed.getSize() - 3] = (char) (badSize[packed.getSize() - 3] ^ 0x01);
        add ("bad length trailer", rawContainer ({ { "data", 1, badSize }, { "__META__", 1, gzipOf (validMeta()) } }), Expect::dataUnreadable, {}, true);

        add ("missing trailer", rawContainer ({ { "data", 1, cut (packed, packed.getSize() - 8) }, { "__META__", 1, gzipOf (validMeta()) } }),
             Expect::dataUnreadable, {}, true);
        add ("stream cut in half", rawContainer ({ { "data", 1, cut (packed, packed.getSize() / 2) }, { "__META__", 1, gzipOf (validMeta()) } }),
             Expect::dataUnreadable, {}, true);
        add ("flagged but not gzip", rawContainer ({ { "data", 1, dataContent() }, { "__META__", 1, gzipOf (validMeta()) } }),
             Expect::dataUnreadable, {}, true);
        add ("gzip bomb", rawContainer ({ { "data", 1, gzipBomb (bombLimit + 1) }, { "__META__", 1, gzipOf (validMeta()) } }),
             Expect::dataUnreadable, {}, true);
        add ("meta damaged", rawContainer ({ { "data", 1, packed }, { "__META__", 1, cut (gzipOf (validMeta()), 12) } }),
             Expect::dataReadable, {}, false);
    }

    // Hostile metadata.
    {
        const auto deepArrays = juce::String::repeatedString ("[", 100000);
        const auto deepObjects = juce::String::repeatedString ("{\"a\":", 100000) + "1" + juce::String::repeatedString ("}", 100000);
        const auto deepButQuoted = "{\"kind\":\"orvane_voice_bank\",\"format_version\":1,\"description\":\""
                                   + juce::String::repeatedString ("[", 100000) + "\",\"voices\":[]}";
        const juce::MemoryBlock notUtf8 ("{\"kind\":\"\xff\xfe\"}", 14);
        juce::MemoryBlock withZero = validMeta();
        withZero[5] = 0;
        const auto metaOf = [&] (const juce::MemoryBlock& meta)
        { return rawContainer ({ { "data", 1, gzipOf (dataContent()) }, { "__META__", 1, gzipOf (meta) } }); };
        const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

        add ("deep JSON arrays", metaOf (text (deepArrays)), Expect::dataReadable, {}, false);
        add ("deep JSON objects", metaOf (text (deepObjects)), Expect::dataReadable, {}, false);
        add ("brackets inside a string", metaOf (text (deepButQuoted)), Expect::dataReadable, {}, true);
        add ("metadata not UTF-8", metaOf (notUtf8), Expect::dataReadable, {}, false);
        add ("metadata with a zero byte", metaOf (withZero), Expect::dataReadable, {}, false);
        add ("oversized metadata", metaOf (text (validMeta().toString() + juce::String::repeatedString (" ", (int) maxJsonBytes))),
             Expect::dataReadable, {}, false);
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
        add ("metadata numbers out of range", metaOf (text ("{\"kind\":\"orvane_voice_bank\",\"format_version\":1,\"voices\":"
                                                           "[{\"bands\":1e300,\"kernel_len\":-1e300,\"centre_sample\":1e999}]}")),
             Expect::dataReadable, {}, true);
    }

    TempFolder temp;
    const auto file = temp / "hostile.orv";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.appendData (c.bytes.getData(), c.bytes.getSize()));

        ResourceFile rf;
        rf.setEntrySizeLimit (bombLimit);
        juce::String error;
        const bool opened = rf.open (file.getFullPathName(), error);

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
                EXPECT_TRUE (rf.getEntries().empty());

            juce::MemoryBlock content;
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
                EXPECT_TRUE (rf.readEntry ("data").isEmpty());
            }

            // The signature check reads every entry: it must fail cleanly, never crash.
            if (c.expect == Expect::dataUnreadable)
                EXPECT_FALSE (rf.verifySignature ("3,abcdef", error, false) && rf.findEntry ("__SIG__") >= 0);
        }

        VoiceLibrary library;
        const bool accepted = library.loadBankFile (file, false);

        if (c.bankAccepted.has_value())
            EXPECT_EQ (accepted, *c.bankAccepted);

        EXPECT_TRUE (library.getVoices().empty());
    }
}

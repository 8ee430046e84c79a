/*
 * Tests Sequence, a grid of byte levels stored frame by frame, one byte per bin, together with
 * trim and loop ranges, a loop mode, beats and flags. makeSequence builds filled sequences, and
 * the tests check normalise, framesPerBeat and cropToTrim on them. They also check the blob that
 * writeBlob produces and readBlob parses. Malformed blobs start as a good blob with one header
 * field overwritten by putInt32 or putFloat, so each one fails for a single reason.
 */
#include "data/Sequence.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sequence_test
{
namespace
{
// Each level is its index times 37 plus 11, cut to a byte, so neighbours differ and a shifted copy
// shows: index 0 holds 11, index 1 holds 48, and index 7 holds 270 - 256 = 14.
Sequence makeSequence (int frames, int bins)
{
    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = 93.75f;
    s.framePeriod = 12.5f;
    s.levels.resize ((size_t) frames * (size_t) bins);

    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = (std::uint8_t) (i * 37u + 11u);

    // Setting both ends to frames makes the trim and loop ranges reach the last frame.
    s.trimEnd = s.loopEnd = frames;
    return s;
}

// Writes v least significant byte first over bytes already in block, so offset + 4 must lie within
// it; 0x7fffffff becomes ff ff ff 7f.
void putInt32 (juce::MemoryBlock& block, size_t offset, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        block[offset + (size_t) i] = (char) (((std::uint32_t) v >> (8 * i)) & 0xff);
}

// Copies the float's bit pattern into an int with memcpy, then stores it little-endian like any
// int.
void putFloat (juce::MemoryBlock& block, size_t offset, float f)
{
    std::int32_t bits;
    std::memcpy (&bits, &f, 4);
    putInt32 (block, offset, bits);
}

// A version 1 blob: the version 2 header without trim, loop and loop mode.
juce::MemoryBlock toVersion1 (const Sequence& s)
{
    // A version 2 header is 56 bytes and a version 1 header 36, with the extra fields at 36 to 55.
    // The first 36 bytes are kept, the version byte at offset 4 is set to 1, and the level bytes
    // from offset 56 are appended.
    auto v2 = s.writeBlob();
    juce::MemoryBlock v1 (v2.getData(), 36);
    v1[4] = 1;
    v1.append (static_cast<const char*> (v2.getData()) + 56, v2.getSize() - 56);
    return v1;
}
} // namespace

TEST (Sequence, NewSequenceIsEmptyWithLoopModeLoop)
{
    Sequence s;
    EXPECT_EQ (s.frames, 0);
    EXPECT_EQ (s.bins, 0);
    EXPECT_TRUE (s.levels.empty());
    EXPECT_EQ (s.loopMode, 1);
    EXPECT_FALSE (s.isValid());
}

TEST (Sequence, NormaliseBringsRangesIntoOrder)
{
    struct Case { int frames, ts, te, ls, le, mode; int ets, ete, els, ele, emode; };
    // Trace of the first case: trimStart 12 is clamped to the last frame, 9, and trimEnd 3 rises
    // to 9 + 1 = 10. The loop is held inside the trim, giving 9..10. Mode 7, like -1 below,
    // becomes 1, while 0 and 2 are kept.
    const Case cases[] = {
        { 10, 12, 3, -4, 40, 7, 9, 10, 9, 10, 1 },   // everything out of range
        { 0, 5, 6, 7, 8, 2, 0, 0, 0, 0, 2 },         // no frames: ranges zero, mode kept
        { -3, 5, 6, 7, 8, 9, 0, 0, 0, 0, 9 },        // negative frames behave like none
        { 100, 10, 90, 20, 80, 0, 10, 90, 20, 80, 0 }, // already in order: unchanged
        { 100, -5, 0, 0, 0, -1, 0, 1, 0, 1, 1 },     // empty trim grows to one frame
        { 100, 10, 90, 95, 99, 2, 10, 90, 89, 90, 2 }, // loop past the trim end is pulled inside
        { 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1 },         // single frame
    };

    for (const auto& c : cases)
    {
        Sequence s;
        s.frames = c.frames;
        s.trimStart = c.ts; s.trimEnd = c.te; s.loopStart = c.ls; s.loopEnd = c.le; s.loopMode = c.mode;
        s.normalise();
        EXPECT_EQ (s.trimStart, c.ets) << c.frames << " " << c.ts;
        EXPECT_EQ (s.trimEnd, c.ete) << c.frames << " " << c.ts;
        EXPECT_EQ (s.loopStart, c.els) << c.frames << " " << c.ts;
        EXPECT_EQ (s.loopEnd, c.ele) << c.frames << " " << c.ts;
        EXPECT_EQ (s.loopMode, c.emode) << c.frames << " " << c.ts;
    }
}

TEST (Sequence, FramesPerBeatFollowsTheSyncRegion)
{
    // Bits 1 and 2 of flags pick the sync region. With 4 beats, region 0 is the trim (80 / 4 =
    // 20), region 1 the whole sequence (100 / 4 = 25), region 2 the loop (20 / 4 = 5), and region
    // 3 the trim again.
    auto s = makeSequence (100, 2);
    s.beats = 4.0f;
    s.trimStart = 10; s.trimEnd = 90;
    s.loopStart = 30; s.loopEnd = 50;

    s.flags = 0;
    EXPECT_DOUBLE_EQ (s.framesPerBeat(), 20.0);
    s.flags = 1 << 1;
    EXPECT_DOUBLE_EQ (s.framesPerBeat(), 25.0);
    s.flags = 2 << 1;
    EXPECT_DOUBLE_EQ (s.framesPerBeat(), 5.0);
    s.flags = (3 << 1) | 1; // region 3 counts as the trim range; the stepped bit does not matter
    EXPECT_DOUBLE_EQ (s.framesPerBeat(), 20.0);

    s.beats = 0.0f;
    EXPECT_EQ (s.framesPerBeat(), 0.0);
    s.beats = -2.0f;
    EXPECT_EQ (s.framesPerBeat(), 0.0);
}

TEST (Sequence, CropToTrimKeepsTheTrimmedFramesAndTheirTempo)
{
    // Region 1 makes cropToTrim rescale beats so frames per beat holds: 100 / 8 = 12.5 before and
    // 40 / 3.2 = 12.5 after. The loop moves back by the trim start, from 30..50 to 10..30.
    auto s = makeSequence (100, 3);
    s.trimStart = 20; s.trimEnd = 60;
    s.loopStart = 30; s.loopEnd = 50;
    s.flags = 1 << 1;
    s.beats = 8.0f;
    const auto original = s;

    s.cropToTrim();

    EXPECT_EQ (s.frames, 40);
    EXPECT_EQ (s.trimStart, 0);
    EXPECT_EQ (s.trimEnd, 40);
    EXPECT_EQ (s.loopStart, 10);
    EXPECT_EQ (s.loopEnd, 30);
    EXPECT_FLOAT_EQ (s.beats, 3.2f);
    ASSERT_EQ (s.levels.size(), 120u);

    // Cropped frame f must match the original frame f + 20, bin for bin.
    for (int f = 0; f < 40; ++f)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ (s.levelAt (f, k), original.levelAt (f + 20, k));
}

TEST (Sequence, CropToTrimLeavesWholeOrInvalidSequencesAlone)
{
    auto whole = makeSequence (10, 4);
    const auto before = whole;
    whole.cropToTrim();
    EXPECT_EQ (whole, before);

    // Beats are only rescaled when the sync region is the whole sequence.
    auto trimRegion = makeSequence (10, 4);
    trimRegion.trimStart = 2; trimRegion.trimEnd = 7; trimRegion.beats = 4.0f;
    trimRegion.cropToTrim();
    EXPECT_EQ (trimRegion.frames, 5);
    EXPECT_EQ (trimRegion.beats, 4.0f);

    // With levels one byte short of frames × bins, cropToTrim changes nothing.
    auto broken = makeSequence (10, 4);
    broken.trimStart = 2;
    broken.levels.pop_back();
    broken.cropToTrim();
    EXPECT_EQ (broken.frames, 10);
    EXPECT_EQ (broken.levels.size(), 39u);
}

TEST (Sequence, BlobRoundTrips)
{
    auto small = makeSequence (3, 2);
    auto wide = makeSequence (2, 65535);
    auto ranged = makeSequence (50, 17);
    ranged.trimStart = 5; ranged.trimEnd = 45; ranged.loopStart = 10; ranged.loopEnd = 20;
    ranged.loopMode = 2; ranged.flags = 5; ranged.beats = 3.5f;
    ranged.binSpacing = 86.1328125f; ranged.framePeriod = 2.9024944f;

    for (const auto* s : { &small, &wide, &ranged })
    {
        const auto blob = s->writeBlob();
        // The blob is a 56-byte header followed by one byte per level.
        ASSERT_EQ (blob.getSize(), 56u + (size_t) s->frames * (size_t) s->bins);
        EXPECT_EQ (std::memcmp (blob.getData(), "ORSS", 4), 0);
        EXPECT_EQ ((std::uint8_t) blob[4], 2);

        Sequence back;
        ASSERT_TRUE (back.readBlob (blob));
        EXPECT_EQ (back, *s);
    }
}

TEST (Sequence, BlobHeaderIsLittleEndianAtFixedOffsets)
{
    // Bin count 0x1234 makes the byte order visible at offsets 6 and 7. Floor and step at 24 and
    // 28 are written as fixed values, and the malformed cases below show readBlob refuses any
    // others.
    auto s = makeSequence (2, 0x1234);
    s.trimStart = 0; s.trimEnd = 2; s.loopStart = 1; s.loopEnd = 2; s.loopMode = 2; s.flags = 3;
    const auto blob = s.writeBlob();
    const auto* p = static_cast<const std::uint8_t*> (blob.getData());

    EXPECT_EQ (p[6], 0x34);
    EXPECT_EQ (p[7], 0x12);
    EXPECT_EQ (p[8], 2);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 32), 3u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 44), 1u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (p + 52), 2u);

    float floor, step;
    std::memcpy (&floor, p + 24, 4);
    std::memcpy (&step, p + 28, 4);
    EXPECT_EQ (floor, -128.0f);
    EXPECT_EQ (step, 0.5f);
}

TEST (Sequence, Version1BlobPlaysTheWholeSequenceInALoop)
{
    auto s = makeSequence (7, 5);
    // Reading version 1 sets both ranges to every frame and loop mode to 1, whatever the written
    // sequence held.
    s.trimStart = 2; s.trimEnd = 4; s.loopMode = 0; // not stored in version 1

    Sequence back;
    ASSERT_TRUE (back.readBlob (toVersion1 (s)));
    EXPECT_EQ (back.frames, 7);
    EXPECT_EQ (back.trimStart, 0);
    EXPECT_EQ (back.trimEnd, 7);
    EXPECT_EQ (back.loopStart, 0);
    EXPECT_EQ (back.loopEnd, 7);
    EXPECT_EQ (back.loopMode, 1);
    EXPECT_EQ (back.levels, s.levels);
}

TEST (Sequence, MalformedBlobsAreRefusedAndChangeNothing)
{
    const auto good = makeSequence (4, 3).writeBlob();

    struct Case { const char* what; std::function<juce::MemoryBlock()> make; };
    // 35 bytes is one short of a version 1 header, and frames near 2^31 make frames × bins far
    // larger than any blob.
    const Case cases[] = {
        { "empty", [] { return juce::MemoryBlock(); } },
        { "35 bytes", [&] { return juce::MemoryBlock (good.getData(), 35); } },
        { "one byte missing", [&] { return juce::MemoryBlock (good.getData(), good.getSize() - 1); } },
        { "one byte extra", [&] { auto b = good; b.append ("x", 1); return b; } },
        { "wrong magic", [&] { auto b = good; b[3] = 'T'; return b; } },
        { "version 3", [&] { auto b = good; b[4] = 3; return b; } },
        { "version 0", [&] { auto b = good; b[4] = 0; return b; } },
        { "floor -127.5", [&] { auto b = good; putFloat (b, 24, -127.5f); return b; } },
        { "step 0.25", [&] { auto b = good; putFloat (b, 28, 0.25f); return b; } },
        { "zero frames", [&] { auto b = juce::MemoryBlock (good.getData(), 56); putInt32 (b, 8, 0); return b; } },
        // -4 frames x 3 bins = -12: a 44-byte blob would match a signed size test.
        { "negative frames", [&] { auto b = juce::MemoryBlock (good.getData(), 44); putInt32 (b, 8, -4); return b; } },
        { "frames near 2^31", [&] { auto b = good; putInt32 (b, 8, 0x7fffffff); return b; } },
        { "zero bin spacing", [&] { auto b = good; putFloat (b, 12, 0.0f); return b; } },
        { "negative bin spacing", [&] { auto b = good; putFloat (b, 12, -10.0f); return b; } },
        { "NaN bin spacing", [&] { auto b = good; putFloat (b, 12, std::nanf ("")); return b; } },
        { "infinite frame period", [&] { auto b = good; putFloat (b, 16, INFINITY); return b; } },
        { "zero frame period", [&] { auto b = good; putFloat (b, 16, 0.0f); return b; } },
        { "NaN beats", [&] { auto b = good; putFloat (b, 20, std::nanf ("")); return b; } },
    };

    for (const auto& c : cases)
    {
        // The target is filled and trimmed before each case, so any field a refused read touched
        // would show.
        auto target = makeSequence (2, 9);
        target.trimStart = 1;
        const auto before = target;

        EXPECT_FALSE (target.readBlob (c.make())) << c.what;
        EXPECT_EQ (target, before) << c.what;
    }
}

TEST (Sequence, WellFormedBlobOfAnUnplayableSequenceFillsButFails)
{
    // A one-bin sequence still writes a well-formed blob; readBlob stores all of it in the target
    // and then returns false.
    auto oneBin = makeSequence (4, 1);
    Sequence target = makeSequence (2, 2);

    EXPECT_FALSE (target.readBlob (oneBin.writeBlob()));
    EXPECT_EQ (target.frames, 4);
    EXPECT_EQ (target.bins, 1);
    EXPECT_EQ (target.levels, oneBin.levels);
}

TEST (Sequence, ReadingNormalisesStoredRanges)
{
    auto s = makeSequence (10, 2);
    // These are the values of the first normalise case; readBlob puts them in order as it reads.
    s.trimStart = 12; s.trimEnd = 3; s.loopStart = -4; s.loopEnd = 40; s.loopMode = 7;

    Sequence back;
    ASSERT_TRUE (back.readBlob (s.writeBlob()));
    EXPECT_EQ (back.trimStart, 9);
    EXPECT_EQ (back.trimEnd, 10);
    EXPECT_EQ (back.loopStart, 9);
    EXPECT_EQ (back.loopEnd, 10);
    EXPECT_EQ (back.loopMode, 1);
}
} // namespace sequence_test

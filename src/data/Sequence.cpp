/*
 * Implements the sequence's checks, range repair, tempo arithmetic and binary blob. writeBlob
 * always emits the version 2 layout. readBlob accepts versions 1 and 2, checks the header in
 * locals first, and only then overwrites the fields, finishing with normalise and isValid.
 * cropToTrim and readBlob both rely on normalise to keep trim and loop ranges ordered within the
 * frame count before levels is indexed.
 */
#include "Sequence.h"

#include <cmath>
#include <cstring>

namespace
{
void writeInt32 (juce::MemoryOutputStream& out, std::int32_t v) { out.writeInt (v); }

// Bytes are assembled little-endian, the order JUCE's stream write calls use, so a blob reads the
// same on any host.
std::uint16_t readU16 (const std::uint8_t* p) noexcept
{
    return (std::uint16_t) (p[0] | (p[1] << 8));
}

std::int32_t readI32 (const std::uint8_t* p) noexcept
{
    return (std::int32_t) ((std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8)
                           | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24));
}

float readF32 (const std::uint8_t* p) noexcept
{
    const auto bits = (std::uint32_t) readI32 (p);
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}
} // namespace

bool Sequence::isValid() const noexcept
{
    // The product is taken in 64 bits so that a large frames and bins pair cannot overflow int
    // before it is compared with the vector size.
    return frames > 0 && bins > 1 && binSpacing > 0.0f && framePeriod > 0.0f
           && (std::uint64_t) levels.size() == (std::uint64_t) frames * (std::uint64_t) bins;
}

void Sequence::normalise() noexcept
{
    if (frames <= 0)
    {
        trimStart = trimEnd = loopStart = loopEnd = 0;
        return;
    }

    // Each bound is clamped in turn against the one before it. E.g. frames 10, trim 12..3 and loop
    // 0..0 become trim 9..10 and loop 9..10.
    trimStart = juce::jlimit (0, frames - 1, trimStart);
    trimEnd = trimEnd < trimStart + 1 ? trimStart + 1 : juce::jmin (trimEnd, frames);
    loopStart = loopStart < trimStart ? trimStart : juce::jmin (loopStart, trimEnd - 1);
    loopEnd = loopEnd < loopStart + 1 ? loopStart + 1 : juce::jmin (loopEnd, trimEnd);

    if (loopMode < 0 || loopMode > 2)
        loopMode = 1;
}

double Sequence::framesPerBeat() const noexcept
{
    // Written as a negation so that a NaN beat count also returns 0 rather than a NaN ratio.
    if (! (beats > 0.0f))
        return 0.0;

    double length;

    // The region chosen by the flags sets the length. E.g. region 0 with trim 8..40 and beats 4
    // gives 32 / 4 = 8 frames per beat.
    switch (getSyncRegion())
    {
        case 1:  length = frames; break;
        case 2:  length = (double) loopEnd - (double) loopStart; break;
        default: length = (double) trimEnd - (double) trimStart; break;
    }

    return length / (double) beats;
}

void Sequence::cropToTrim()
{
    normalise();

    // Normalised first so that the test and the slice below see in-range indices. An invalid
    // sequence, or a trim that already covers every frame, is left alone.
    if (! isValid() || (trimStart == 0 && trimEnd == frames))
        return;

    const int kept = trimEnd - trimStart;

    // Only a whole-sequence sync region changes length, so scaling beats keeps frames per beat.
    // E.g. 100 frames, trim 25..75, beats 8: 12.5 frames per beat before, and 50 frames over 4
    // beats after.
    if (getSyncRegion() == 1 && beats > 0.0f)
        beats = (float) kept / (float) frames * beats;

    const auto first = levels.begin() + (std::ptrdiff_t) ((size_t) trimStart * (size_t) bins);
    levels.assign (first, first + (std::ptrdiff_t) ((size_t) kept * (size_t) bins));

    // Loop bounds shift with the kept frames so they still mark the same material; normalise then
    // clamps them to the new length.
    loopStart -= trimStart;
    loopEnd -= trimStart;
    frames = kept;
    trimStart = 0;
    trimEnd = frames;
    normalise();
}

juce::MemoryBlock Sequence::writeBlob() const
{
    // Sized from frames and bins rather than from levels, so the body length always agrees with
    // the header that readBlob checks.
    const auto count = (frames > 0 && bins > 0) ? (size_t) frames * (size_t) bins : (size_t) 0;
    const auto stored = juce::jmin (count, levels.size());

    juce::MemoryOutputStream out ((size_t) blobHeaderSize + count);
    out.write ("ORSS", 4);
    out.writeShort ((short) 2);
    out.writeShort ((short) (std::uint16_t) (bins & 0xffff));
    writeInt32 (out, frames);
    out.writeFloat (binSpacing);
    out.writeFloat (framePeriod);
    out.writeFloat (beats);
    out.writeFloat (levelFloorDb);
    out.writeFloat (levelStepDb);
    writeInt32 (out, flags);
    writeInt32 (out, trimStart);
    writeInt32 (out, trimEnd);
    writeInt32 (out, loopStart);
    writeInt32 (out, loopEnd);
    writeInt32 (out, loopMode);

    if (stored > 0)
        out.write (levels.data(), stored);

    // A sequence holding fewer level bytes than it claims still gives a blob of the stated size.
    if (count > stored)
        out.writeRepeatedByte (0, count - stored);

    return out.getMemoryBlock();
}

bool Sequence::readBlob (const juce::MemoryBlock& blob)
{
    return readBlob (blob.getData(), blob.getSize());
}

bool Sequence::readBlob (const void* data, size_t size)
{
    // Only the version 1 header length is required here. The exact size check below covers the
    // longer version 2 header before its fields are read.
    if (data == nullptr || size < (size_t) blobHeaderSizeV1)
        return false;

    const auto* p = static_cast<const std::uint8_t*> (data);

    if (std::memcmp (p, "ORSS", 4) != 0)
        return false;

    const int version = readU16 (p + 4);

    if (version != 1 && version != 2)
        return false;

    // The level coding is fixed: a blob written with another floor or step is refused rather than
    // reinterpreted.
    if (readF32 (p + 24) != levelFloorDb || readF32 (p + 28) != levelStepDb)
        return false;

    const int newBins = readU16 (p + 6);
    const int newFrames = readI32 (p + 8);
    const float newSpacing = readF32 (p + 12);
    const float newPeriod = readF32 (p + 16);
    const float newBeats = readF32 (p + 20);

    // Without at least one frame and a finite, positive grid the blob cannot be played: refuse
    // it before any size arithmetic could be fooled by a negative count.
    if (newFrames <= 0 || ! std::isfinite (newSpacing) || ! (newSpacing > 0.0f)
        || ! std::isfinite (newPeriod) || ! (newPeriod > 0.0f) || ! std::isfinite (newBeats))
        return false;

    const auto header = (std::uint64_t) (version == 2 ? blobHeaderSize : blobHeaderSizeV1);
    const auto count = (std::uint64_t) newFrames * (std::uint64_t) newBins;

    // The size must equal the header plus frames times bins exactly. E.g. version 2 with 4 frames
    // of 8 bins needs 56 + 32 = 88 bytes.
    if ((std::uint64_t) size != header + count)
        return false;

    frames = newFrames;
    bins = newBins;
    binSpacing = newSpacing;
    framePeriod = newPeriod;
    beats = newBeats;
    flags = readI32 (p + 32);

    if (version == 2)
    {
        trimStart = readI32 (p + 36);
        trimEnd = readI32 (p + 40);
        loopStart = readI32 (p + 44);
        loopEnd = readI32 (p + 48);
        loopMode = readI32 (p + 52);
    }
    else
    {
        trimStart = loopStart = 0;
        trimEnd = loopEnd = frames;
        loopMode = 1;
    }

    levels.assign (p + header, p + header + count);
    normalise();
    // The fields are already replaced at this point. So a blob with fewer than 2 bins fills the
    // sequence yet returns false.
    return isValid();
}

bool Sequence::operator== (const Sequence& o) const noexcept
{
    return frames == o.frames && bins == o.bins && binSpacing == o.binSpacing && framePeriod == o.framePeriod
           && beats == o.beats && flags == o.flags && levels == o.levels && trimStart == o.trimStart
           && trimEnd == o.trimEnd && loopStart == o.loopStart && loopEnd == o.loopEnd && loopMode == o.loopMode;
}

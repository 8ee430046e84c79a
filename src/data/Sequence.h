#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// A stored modulator: a run of spectral frames of level bytes over equally spaced bins, with
// the timing, trim, loop and tempo information needed to play it in place of the live input.
// A plain value type; copies are deep.
class Sequence
{
public:
    // Bits of `flags`.
    static constexpr int steppedFlag = 1;      // frames are held, not interpolated
    static constexpr int syncRegionShift = 1;  // bits 1-2: 1 whole sequence, 2 loop range, else trim range
    static constexpr int syncRegionMask = 3 << syncRegionShift;

    // Fixed level coding of the blob: byte b (1..255) is b * levelStepDb + levelFloorDb dB of power.
    static constexpr float levelFloorDb = -128.0f;
    static constexpr float levelStepDb = 0.5f;

    static constexpr int blobHeaderSize = 56;
    static constexpr int blobHeaderSizeV1 = 36;

    int frames = 0;
    int bins = 0;
    float binSpacing = 0.0f;    // Hz; bin k is centred on k * binSpacing
    float framePeriod = 0.0f;   // milliseconds per frame at speed 1
    float beats = 0.0f;         // length of the sync region in beats; <= 0: no tempo length
    int flags = 0;
    std::vector<std::uint8_t> levels; // frames * bins, frame-major

    int trimStart = 0, trimEnd = 0;   // frame indices, end exclusive
    int loopStart = 0, loopEnd = 0;
    int loopMode = 1;                 // 0 once, 1 loop, 2 ping-pong

    bool isValid() const noexcept;
    bool isStepped() const noexcept { return (flags & steppedFlag) != 0; }
    int getSyncRegion() const noexcept { return (flags & syncRegionMask) >> syncRegionShift; }

    // Level byte of frame f, bin k (no range check).
    std::uint8_t levelAt (int frame, int bin) const noexcept { return levels[(size_t) frame * (size_t) bins + (size_t) bin]; }

    // Brings trim, loop and loop mode into range: 0 <= trimStart < trimEnd <= frames,
    // trimStart <= loopStart < loopEnd <= trimEnd, loop mode 0..2.
    void normalise() noexcept;

    // Frames per beat of the sync region, 0 without a length in beats.
    double framesPerBeat() const noexcept;

    // Drops the frames outside the trim range, keeping the tempo of what is kept.
    void cropToTrim();

    // The ORSS blob, version 2.
    juce::MemoryBlock writeBlob() const;

    // Reads a version 1 or 2 blob. A malformed blob is refused and leaves this sequence
    // unchanged; a well-formed one that makes no valid sequence fills it and returns false.
    bool readBlob (const juce::MemoryBlock& blob);
    bool readBlob (const void* data, size_t size);

    bool operator== (const Sequence& other) const noexcept;
    bool operator!= (const Sequence& other) const noexcept { return ! operator== (other); }
};

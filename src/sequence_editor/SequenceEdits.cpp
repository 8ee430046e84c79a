/*
 * Helpers under the editor's controls: read-out texts, in-place reversal and level normalisation
 * of a sequence's level bytes, and conversions between combo ids and stored lengths or flags. The
 * level bytes are stored frame after frame, one byte per bin.
 */
#include "SequenceEdits.h"

#include "engine/LevelBytes.h"

#include <algorithm>
#include <cmath>

namespace SequenceEdits
{
juce::String formatSeconds (double seconds)
{
    if (! std::isfinite (seconds))
        return "-- s";

    // Beyond any real length; keeps the fixed-point text short.
    seconds = juce::jlimit (-1.0e9, 1.0e9, seconds);
    return juce::String (seconds, seconds < 10.0 ? 2 : 1) + " s";
}

int framesPerSecond (float framePeriodMs)
{
    // A period of 0 divides to infinity, which the cap below turns into 1e9, so llround always
    // gets a value in range.
    const double perSecond = 1000.0 / (double) framePeriodMs;

    if (! (perSecond >= 0.0)) // NaN (no period) or negative
        return 0;

    return (int) std::llround (std::min (perSecond, 1.0e9));
}

void reverse (Sequence& s)
{
    if (! s.isValid())
        return;

    const auto bins = (size_t) s.bins;

    // Swaps whole rows of `bins` bytes, working from both ends inward; with an odd frame count the
    // middle row stays put.
    for (int a = 0, b = s.frames - 1; a < b; ++a, --b)
        std::swap_ranges (s.levels.begin() + (std::ptrdiff_t) ((size_t) a * bins),
                          s.levels.begin() + (std::ptrdiff_t) ((size_t) (a + 1) * bins),
                          s.levels.begin() + (std::ptrdiff_t) ((size_t) b * bins));

    const int f = s.frames;
    const int trimStart = s.trimStart, trimEnd = s.trimEnd, loopStart = s.loopStart, loopEnd = s.loopEnd;
    // Mirroring maps a position p to frames - p, so start and end swap roles: with 100 frames, a
    // trim of [10, 30) becomes [70, 90).
    s.trimStart = f - trimEnd;
    s.trimEnd = f - trimStart;
    s.loopStart = f - loopEnd;
    s.loopEnd = f - loopStart;
    s.normalise();
}

double frameLevel (const Sequence& s, int frame)
{
    const auto& powers = levelBytePowers(); // entry 0 is 0: silence adds nothing
    const auto* row = s.levels.data() + (size_t) frame * (size_t) s.bins;
    double sum = 0.0;

    for (int k = 0; k < s.bins; ++k)
        sum += (double) powers[row[k]];

    // The divisor is a fixed 3, not the bin count: levels compare across bin layouts.
    return std::sqrt (sum / 3.0);
}

bool normaliseLevel (Sequence& s)
{
    if (! s.isValid())
        return false;

    double loudest = 0.0;

    for (int f = 0; f < s.frames; ++f)
        loudest = std::max (loudest, frameLevel (s, f));

    if (loudest <= 0.0)
        return false;

    // Each byte step is 0.5 dB, so the dB gap is doubled to count steps: a loudest frame at -24 dB
    // gives round (6 × 2) = 12, added to every non-zero byte.
    const auto shift = (int) std::lround ((normaliseTargetDb - 20.0 * std::log10 (loudest)) * 2.0);

    for (auto& b : s.levels)
        if (b != 0)
            b = (std::uint8_t) juce::jlimit (1, 255, (int) b + shift);

    return true;
}

int lengthIdForBeats (float beats)
{
    if (! (beats > 0.0f))
        return 1;

    // Any float, even infinite, maps to an id; only ids 2 to 7 have items.
    const double octaves = juce::jlimit (-64.0, 64.0, std::log2 ((double) beats));
    // Example: 3 beats gives log2 1.58, which rounds to 2, so id 4 (4 beats); 0.25 beats gives -2,
    // so id 0.
    return (int) std::lround (octaves) + 2;
}

float beatsForLengthId (int id)
{
    if (id <= 1)
        return 0.0f;

    return std::ldexp (1.0f, std::min (id, 64) - 2);
}

int measureIdForFlags (int flags)
{
    const int region = (flags >> Sequence::syncRegionShift) & 3;
    return region == 3 ? 1 : region + 1;
}

int flagsWithMeasureId (int flags, int id)
{
    const int region = juce::jlimit (0, 3, id - 1);
    // Ids outside 1 to 4 clamp to region 0 or 3; the other flag bits keep their values.
    return (flags & ~Sequence::syncRegionMask) | (region << Sequence::syncRegionShift);
}
} // namespace SequenceEdits

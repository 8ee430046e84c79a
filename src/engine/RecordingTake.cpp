/*
 * Resamples the analyser's recorded hop rows onto a fixed 12.5 ms frame grid. Each output frame
 * averages the level bytes of the hops it covers as powers, and the mean is stored as a level byte
 * again.
 */
#include "RecordingTake.h"

#include "LevelBytes.h"

#include <algorithm>
#include <cmath>

Sequence buildRecordedSequence (const RecordingTake& take)
{
    constexpr double framePeriod = 12.5;
    const int bins = take.binsPerFrame;
    // Only whole rows that are really there count.
    const int count = bins > 0 ? std::min (take.framesRecorded, (int) (take.bytes.size() / (size_t) bins)) : 0;
    // Frames that fit in the recorded time: 100 hops of 10 ms span 1000 ms, and floor (100 * 10 /
    // 12.5) gives 80 frames.
    const int frames = take.hopPeriodMs > 0.0 && count > 0 ? (int) std::floor (count * take.hopPeriodMs / framePeriod) : 0;

    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = (float) take.binSpacingHz;
    s.framePeriod = (float) framePeriod;
    s.beats = 0.0f;
    s.flags = 0;
    s.trimStart = s.loopStart = 0;
    s.trimEnd = s.loopEnd = frames;
    s.loopMode = 0;

    if (frames <= 0 || bins <= 0)
        return s;

    s.levels.resize ((size_t) frames * (size_t) bins);
    const auto& powers = levelBytePowers();

    for (int i = 0; i < frames; ++i)
    {
        // Frame i reads hops [k, e), always at least one. With 10 ms hops, frame 0 takes hop 0,
        // and frame 3 takes k = floor (3.75) = 3 to e = floor (5) = 5, so hops 3 and 4 divided by
        // 2. With 20 ms hops, frames 0 and 1 both get k = 0 and reuse hop 0.
        const int k = (int) std::floor (i * framePeriod / take.hopPeriodMs);
        const int e = std::min (std::max (k + 1, (int) std::floor ((i + 1) * framePeriod / take.hopPeriodMs)), count);
        const double divisor = e - k < 2 ? 1.0 : (double) (e - k);

        for (int q = 0; q < bins; ++q)
        {
            double sum = 0.0;

            for (int h = k; h < e; ++h)
                sum += powers[take.bytes[(size_t) h * (size_t) bins + (size_t) q]];

            s.levels[(size_t) i * (size_t) bins + (size_t) q] = levelToByte ((float) (sum / divisor));
        }
    }

    return s;
}

/*
 * Paints one dab by walking the frames within the radius and, in each, every bin above 0. Each bin
 * gains or loses steps that fall off with reach, the squared elliptical distance from the centre.
 */
#include "LevelBrush.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

int LevelBrush::apply (Sequence& s) const
{
    if (! s.isValid() || ! std::isfinite (centreFrame) || ! std::isfinite (centreOctave))
        return 0;

    const double radius = std::max (1.0, radiusFrames);
    // Limited before the conversions to int.
    const double first = std::clamp (centreFrame - radius, 0.0, (double) s.frames);
    // A centre far left of frame 0 gives first 0 and last -1, so the loop runs no frames.
    const double last = std::clamp (centreFrame + radius, -1.0, (double) s.frames - 1.0);
    int changed = 0;

    for (int i = (int) first; i <= (int) last; ++i)
    {
        const double a = ((i - centreFrame) / radius) * ((i - centreFrame) / radius);
        auto* row = s.levels.data() + (size_t) i * (size_t) s.bins;

        for (int j = 1; j < s.bins; ++j)
        {
            const double v = (std::log2 (j * (double) s.binSpacing) - centreOctave) / radiusOctaves;
            const double reach = v * v + a;

            if (! (reach < 1.0))
                continue;

            // On the centre reach is 0 and delta 3; a bin 0.175 octave off on the centre frame has
            // reach 0.25 and delta lround (2.25) = 2.
            const int delta = (int) std::lround ((1.0 - reach) * strongestSteps);
            const int before = row[j];

            // Lowering leaves silence silent, even where the step rounds to nothing.
            const int after = lower ? std::max (0, before - delta)
                                    : std::min (255, std::max (1, before) + delta);

            if (after != before)
            {
                row[j] = (std::uint8_t) after;
                ++changed;
            }
        }
    }

    return changed;
}

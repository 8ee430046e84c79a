#include "StepSequence.h"

#include <algorithm>
#include <cmath>

Sequence buildStepSequence (const std::vector<const Sequence*>& steps, int stepsPerBeat)
{
    const auto reference = std::find_if (steps.begin(), steps.end(), [] (const Sequence* s) { return s != nullptr && s->isValid(); });

    if (reference == steps.end())
        return {};

    const Sequence& r = **reference;
    const int n = (int) steps.size();
    const int d = stepsPerBeat >= 2 ? stepsPerBeat : 1;

    Sequence built;
    built.frames = n;
    built.bins = r.bins;
    built.binSpacing = r.binSpacing;
    built.framePeriod = 500.0f / (float) d;
    built.beats = (float) n / (float) d;
    built.flags = Sequence::steppedFlag; // sync region 0: the trim range, which is everything
    built.trimStart = built.loopStart = 0;
    built.trimEnd = built.loopEnd = n;
    built.loopMode = 1;
    built.levels.assign ((size_t) n * (size_t) r.bins, 0);

    for (int j = 0; j < n; ++j)
    {
        const Sequence* s = steps[(size_t) j];

        if (s == nullptr || ! s->isValid())
            continue;

        const float top = (float) (s->bins - 1);
        auto* row = built.levels.data() + (size_t) j * (size_t) r.bins;

        for (int k = 0; k < r.bins; ++k)
        {
            // The step's bin nearest the reference bin's frequency (halves to even); above
            // the step's top bin there is nothing to take.
            const float l = (float) k * r.binSpacing / s->binSpacing;

            if (l <= top)
                row[k] = s->levelAt (0, std::clamp ((int) std::nearbyint (l), 0, s->bins - 1));
        }
    }

    return built;
}

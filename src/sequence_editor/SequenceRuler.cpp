#include "SequenceRuler.h"

#include <cmath>

namespace
{
// The first step that shows at most `most` steps of a visible span; past the last candidate
// the last one doubled as often as needed. 0 when no finite step does.
double chooseStep (double span, std::initializer_list<double> candidates, double most)
{
    if (! std::isfinite (span) || span < 0.0)
        return 0.0;

    for (double step : candidates)
        if (span / step <= most)
            return step;

    const double last = *(candidates.end() - 1);
    const double step = last * std::exp2 (std::ceil (std::log2 (span / most / last)));
    return std::isfinite (step) && step > 0.0 ? step : 0.0;
}
} // namespace

std::vector<SequenceRuler::Mark> SequenceRuler::marks (const Sequence& s, double visibleStart, double visibleEnd)
{
    // A beat of no frames (a length of infinitely many beats) or of so few frames that the bar
    // count runs out of range makes no beat ruler: seconds serve.
    return hasBeatRuler (s, visibleEnd) ? beatMarks (s, visibleStart, visibleEnd)
                                        : secondMarks (s, visibleStart, visibleEnd);
}

bool SequenceRuler::hasBeatRuler (const Sequence& s, double visibleEnd)
{
    const double perBeat = s.framesPerBeat();
    return perBeat > 0.0 && std::isfinite (perBeat) && std::abs (visibleEnd) / perBeat <= 1.0e12;
}

std::vector<SequenceRuler::Mark> SequenceRuler::beatMarks (const Sequence& s, double visibleStart, double visibleEnd)
{
    std::vector<Mark> result;
    const double perBeat = s.framesPerBeat();

    // Bar numbers stay well inside 64 bits and each tick a distinct double.
    if (! hasBeatRuler (s, visibleEnd))
        return result;

    double origin;

    switch (s.getSyncRegion())
    {
        case 1:  origin = 0.0; break;
        case 2:  origin = s.loopStart; break;
        default: origin = s.trimStart; break;
    }

    const double step = chooseStep ((visibleEnd - visibleStart) / perBeat, { 0.25, 0.5, 1, 2, 4, 8, 16, 32, 64 }, 16.0);

    if (step <= 0.0)
        return result;

    const double firstIndex = std::max (0.0, std::ceil ((visibleStart - origin) / perBeat / step));

    for (int i = 0; i < maxMarks; ++i)
    {
        const double beat = (firstIndex + i) * step;

        if (origin + beat * perBeat > visibleEnd)
            break;

        const double whole = std::floor (beat + 1.0e-6);
        const bool isWhole = std::abs (beat - whole) < 1.0e-6;
        const auto n = (juce::int64) whole;
        const bool barStart = isWhole && n % 4 == 0;

        Mark m;
        m.frame = origin + beat * perBeat;
        m.tickLength = barStart ? 7 : 4;

        if (isWhole && (step >= 0.5 || barStart))
            m.label = juce::String (n / 4 + 1) + "." + juce::String (n % 4 + 1);

        result.push_back (m);
    }

    return result;
}

std::vector<SequenceRuler::Mark> SequenceRuler::secondMarks (const Sequence& s, double visibleStart, double visibleEnd)
{
    std::vector<Mark> result;
    const double period = s.framePeriod / 1000.0;

    if (! (period > 0.0) || ! std::isfinite (period))
        return result;

    const double step = chooseStep ((visibleEnd - visibleStart) * period,
                                    { 0.01, 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60 }, 12.0);

    if (step <= 0.0)
        return result;

    // As many decimals as the step needs: 0.25 s steps read 0.25s and 0.75s, not 0.2s and 0.8s.
    const bool wholeTenths = std::abs (step * 10.0 - std::round (step * 10.0)) < 1.0e-9;
    const int decimals = step >= 1.0 ? 0 : (wholeTenths ? 1 : 2);
    const double firstIndex = std::ceil (period * visibleStart / step);

    if (! std::isfinite (firstIndex))
        return result;

    for (int i = 0; i < maxMarks; ++i)
    {
        const double seconds = (firstIndex + i) * step;

        if (seconds > period * visibleEnd)
            break;

        Mark m;
        m.frame = seconds / period;
        m.tickLength = 4;
        if (decimals > 0)
            m.label = juce::String (seconds, decimals) + "s";
        else if (seconds < 1.0e15)
            m.label = juce::String ((juce::int64) std::llround (seconds)) + "s";
        else
            m.label = juce::String (seconds, 0) + "s";
        result.push_back (m);
    }

    return result;
}

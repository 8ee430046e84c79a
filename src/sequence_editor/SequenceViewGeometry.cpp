/*
 * Implements the view geometry's mappings between frames and x and between frequency and y, the
 * handle hit test, the clamping of the visible range, and the interpolation between neighbouring
 * bins. frameToX and xToFrame are inverse linear maps over the visible range, each guarded against
 * a zero divisor. hitTest checks the loop bar first and the ruler second. BinPosition::of picks
 * the bin pair that levelDb then reads from the sequence's level bytes.
 */
#include "SequenceViewGeometry.h"

#include <cmath>

bool SequenceViewGeometry::isInPlot (juce::Point<float> p) const noexcept
{
    return p.x >= 0.0f && p.x < (float) width && p.y >= (float) plotTop() && p.y < (float) plotBottom();
}

bool SequenceViewGeometry::isAboveScrollBar (juce::Point<float> p) const noexcept
{
    return p.x >= 0.0f && p.x < (float) width && p.y >= 0.0f && p.y < (float) aboveScrollBar();
}

double SequenceViewGeometry::frameToX (double frame) const noexcept
{
    // The 1e-9 floor keeps an empty visible range from dividing by zero; e.g. visible 100 to 200
    // over 400 px puts frame 150 at x 200.
    return (frame - visibleStart) / std::max (visibleWidth(), 1e-9) * width;
}

double SequenceViewGeometry::xToFrame (double x) const noexcept
{
    // A width of 0 is treated as 1, which avoids a division by zero.
    return x / std::max (width, 1) * visibleWidth() + visibleStart;
}

double SequenceViewGeometry::frequencyAt (double t) noexcept
{
    // t 0 gives 60 Hz and t 1 about 20 kHz; t 0.5 gives about 1095 Hz.
    return 60.0 * std::pow (333.33334, t);
}

double SequenceViewGeometry::frequencyAtY (double y) const noexcept
{
    // y grows downwards, so plotBottom gives t 0 and plotTop gives t 1; points outside the plot
    // are clamped to the nearer end.
    const double t = (plotBottom() - y) / std::max (plotHeight(), 1);
    return frequencyAt (juce::jlimit (0.0, 1.0, t));
}

int SequenceViewGeometry::hitTest (const Sequence* s, juce::Point<float> p) const noexcept
{
    if (s == nullptr || ! s->isValid())
        return 0;

    const double x = p.x;
    const int strip = stripHeight();

    if (p.x >= 0.0f && p.x < (float) width && p.y >= 0.0f && p.y < (float) strip)
    {
        // Loop start is tested before loop end, so when a short loop puts both within reach, the
        // start wins.
        const double loopStartX = frameToX (s->loopStart), loopEndX = frameToX (s->loopEnd);

        if (std::abs (x - loopStartX) <= handleReach)
            return 3;

        if (std::abs (x - loopEndX) <= handleReach)
            return 4;

        // Between the handles but out of their reach is the body; the bar outside the loop gives
        // 0.
        return loopStartX < x && x < loopEndX ? 5 : 0;
    }

    const int top = rulerTop();

    // A point in the ruler that is far from both trim handles falls through to 0.
    if (p.x >= 0.0f && p.x < (float) width && p.y >= (float) top && p.y < (float) (top + strip))
    {
        const double toStart = std::abs (x - frameToX (s->trimStart));
        const double toEnd = std::abs (x - frameToX (s->trimEnd));

        if (toStart <= handleReach || toEnd <= handleReach)
            return toStart <= toEnd ? 1 : 2; // a tie picks the start
    }

    return 0;
}

std::pair<double, double> SequenceViewGeometry::clampRange (double start, double end, double total) noexcept
{
    // E.g. total 100 with a wish of 20 to 25: wanted 5 is under 8, so 8 is used; a wish of 50 to
    // 300 uses all 100 frames and start becomes 0.
    const double smallest = std::min (total, 8.0);
    const double wanted = end - start;
    const double used = wanted >= smallest ? std::min (total, wanted) : smallest; // NaN: the smallest

    if (! std::isfinite (start))
        start = 0.0;

    // Start is pulled back so that start + used stays within total; a negative start becomes 0.
    start = start < 0.0 ? 0.0 : std::min (start, total - used);
    return { start, start + used };
}

BinPosition BinPosition::of (double frequency, const Sequence& s) noexcept
{
    // The lower bin stops at bins - 2 so that levelDb can read bin lower + 1; e.g. bins 10,
    // spacing 100, 450 Hz gives q 4.5, lower 4, weight 0.5.
    const int top = s.bins - 2;

    // Limited before the conversion: a bank's bin spacing may be any positive float.
    const double q = juce::jlimit (0.0, (double) s.bins, frequency / (double) s.binSpacing);
    // A non-finite quotient falls back to bin 0.
    const double position = std::isfinite (q) ? q : 0.0;

    BinPosition b;
    b.lower = juce::jlimit (0, std::max (0, top), (int) position);
    b.weight = (float) juce::jlimit (0.0, 1.0, position - b.lower);
    return b;
}

float BinPosition::levelDb (const Sequence& s, int frame) const noexcept
{
    // Levels are stored frame by frame, bins bytes per frame; frame is not checked here, so it
    // must lie within the sequence's frames.
    const auto* row = s.levels.data() + (size_t) frame * (size_t) s.bins + (size_t) lower;
    const float a = byteToDb (row[0]), b = byteToDb (row[1]);
    // E.g. weight 0.25 between -60 and -40 dB gives -55 dB.
    return a + weight * (b - a);
}

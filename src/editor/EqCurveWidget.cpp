/*
 * Draws the combined magnitude response of the four bands on a plot that is logarithmic in
 * frequency and linear in dB, and lets the mouse move each band's handle. Each paint designs every
 * band from its current parameter values with designEqBand at responseSampleRate, multiplies the
 * band magnitudes at 256 log-spaced frequencies, and maps the result through xForFrequency and
 * yForGain. The mouse handlers share dragBand, hoverBand and qDrag. mouseDown picks a band with
 * bandAt and begins change gestures, mouseDrag writes the parameters, and mouseUp or the
 * destructor ends the gestures through endGestures before dragBand is cleared.
 */
#include "EqCurveWidget.h"

#include "RealParameterValue.h"
#include "fx/EqBandDesign.h"

#include <cmath>

namespace
{
const juce::Colour responseColour (0xfff5a623);
constexpr double lowestPlotHz = 20.0, decades = 3.0; // 20 Hz to 20 kHz
// responseSampleRate replaces any rate below lowestRate, including the 0 used when no source is
// set, with fallbackRate.
constexpr double fallbackRate = 48000.0, lowestRate = 40000.0;
} // namespace

// Band order is fixed: the index used by bandAt, dragBand and the parameters array is the same.
// Apart from mouse events, the 33 ms timer is the only thing that repaints.
EqCurveWidget::EqCurveWidget (const std::array<BandParameters, numBands>& parameters, juce::RangedAudioParameter* enable)
    : bands { { { "LS", parameters[0], juce::Colour (0xff4a90d9), eqLowShelf },
                { "1", parameters[1], juce::Colour (0xfff5a623), eqPeak },
                { "2", parameters[2], juce::Colour (0xffe0533d), 2 },
                { "HS", parameters[3], juce::Colour (0xff3dc9b0), eqHighShelf } } },
      enableParam (enable)
{
    startTimer (33);
}

EqCurveWidget::~EqCurveWidget()
{
    stopTimer();
    endGestures(); // a drag cut short by the editor closing still ends its gestures
}

//==============================================================================
float EqCurveWidget::plotWidth() const noexcept { return juce::jmax (0.0f, (float) getWidth() - left - rightMargin); }
// Both extents are clamped to zero, so a component smaller than its margins gives an empty plot,
// which paint and mouseDrag check before drawing or setting anything.
float EqCurveWidget::plotHeight() const noexcept { return juce::jmax (0.0f, (float) getHeight() - top - bottomMargin); }

float EqCurveWidget::xForFrequency (double hz) const noexcept
{
    // The fraction across the plot is log10(hz / 20) / 3. For example, 1 kHz gives log10(50) / 3 ≈
    // 0.566, which is x = 30 + 113 on a 200 px plot; 20 kHz gives exactly 1.
    return left + (float) (std::log10 (hz / lowestPlotHz) / decades) * plotWidth();
}

float EqCurveWidget::yForGain (double db) const noexcept
{
    const auto half = plotHeight() * 0.5f;
    // 0 dB sits at mid-height, +18 at the top and -18 at the bottom. With a plot height of 100, +6
    // dB lands 16.7 px above the middle. Gains beyond ±18 map outside the plot.
    return top + half - (float) (db / rangeDb) * half;
}

juce::Point<float> EqCurveWidget::handlePosition (int band) const
{
    const auto& p = bands[(size_t) band].parameters;
    // The frequency is raised to at least 1 Hz so that log10 stays finite for a zero or negative
    // value.
    return { xForFrequency (juce::jmax (1.0f, realParameterValue (p.frequency))), yForGain (realParameterValue (p.gain)) };
}

double EqCurveWidget::responseSampleRate() const
{
    const auto rate = sampleRateSource != nullptr ? sampleRateSource() : 0.0;
    // For example, 44100 is used as given, while 32000 or a missing source gives 48000.
    return rate >= lowestRate ? rate : fallbackRate;
}

std::array<double, EqCurveWidget::responsePoints> EqCurveWidget::computeEqLevels() const
{
    const auto fs = responseSampleRate();
    std::array<EqBandCoefficients, numBands> designs;

    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto& p = bands[b].parameters;
        // Each band is designed from its real parameter values at the same rate used below to
        // evaluate it.
        designs[b] = designEqBand (bands[b].kind, realParameterValue (p.frequency), realParameterValue (p.gain), realParameterValue (p.q), fs);
    }

    std::array<double, responsePoints> levels {};

    for (int j = 0; j < responsePoints; ++j)
    {
        // f = 20 · 1000^(j / 255), so j = 0 gives 20 Hz, j = 255 gives 20 kHz, and j = 128 gives
        // about 641 Hz.
        const auto f = lowestPlotHz * std::pow (1000.0, (double) j / (double) (responsePoints - 1));
        double total = 1.0;

        // The bands are in series, so their linear magnitudes multiply, starting from a total of
        // 1.
        for (const auto& c : designs)
            total *= eqBandMagnitude (c, f, fs);

        // The floor of 1e-15 turns a zero magnitude into -300 dB instead of -infinity; the next
        // line then limits that to -18.
        const auto level = 20.0 * std::log10 (juce::jmax (total, 1.0e-15));
        // A non-finite level, such as NaN from a degenerate design, is drawn at 0 dB. Finite
        // levels are limited to ±18.
        levels[(size_t) j] = std::isfinite (level) ? juce::jlimit (-(double) rangeDb, (double) rangeDb, level) : 0.0;
    }

    return levels;
}

juce::Path EqCurveWidget::computeEqResponse() const
{
    const auto levels = computeEqLevels();
    const auto pw = plotWidth();
    juce::Path path;

    for (int j = 0; j < responsePoints; ++j)
    {
        // Spacing x evenly by index matches xForFrequency, because j / 255 equals log10(f / 20) /
        // 3 for these log-spaced frequencies.
        const juce::Point<float> p (left + pw * (float) j / (float) (responsePoints - 1), yForGain (levels[(size_t) j]));

        if (j == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

int EqCurveWidget::bandAt (juce::Point<float> position) const
{
    int found = -1;
    // Starting from grabRadius accepts only handles within 12 px. With <=, a later band at the
    // same distance replaces an earlier one, and exactly 12 px still counts.
    float nearest = grabRadius;

    for (int b = 0; b < numBands; ++b)
    {
        // Bands without a frequency parameter have no handle, so they can be neither hovered nor
        // dragged.
        if (bands[(size_t) b].parameters.frequency == nullptr)
            continue;

        const auto distance = position.getDistanceFrom (handlePosition (b));

        if (distance <= nearest)
        {
            nearest = distance;
            found = b;
        }
    }

    return found;
}

void EqCurveWidget::setParameterReal (juce::RangedAudioParameter* parameter, float value)
{
    setRealParameterValue (parameter, value);
}

juce::String EqCurveWidget::readoutText (float frequencyHz, float gainDb, float q)
{
    // Below 1 kHz the frequency is truncated to whole hertz, so 999.9 shows "999 Hz" and 1234
    // shows "1.23 kHz".
    const auto frequency = frequencyHz < 1000.0f ? juce::String ((int) frequencyHz) + " Hz"
                                                 : juce::String (frequencyHz / 1000.0f, 2) + " kHz";

    if (gainDb == 0.0f)
        gainDb = 0.0f; // no "-0.0"

    // Only zero or positive values get a "+"; negative values already carry their minus sign.
    const auto gain = (gainDb >= 0.0f ? "+" : "") + juce::String (gainDb, 1);
    return frequency + "   " + gain + " dB" + "   Q " + juce::String (q, 2);
}

//==============================================================================
void EqCurveWidget::paint (juce::Graphics& g)
{
    const auto pw = plotWidth(), ph = plotHeight();
    const auto y0 = top + ph * 0.5f;
    // The curve is dimmed to 40% opacity only when an enable parameter exists and its normalised
    // value is below 0.5.
    const float e = enableParam == nullptr || enableParam->getValue() >= 0.5f ? 1.0f : 0.4f;

    g.setColour (juce::Colour (0xff111111));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setColour (juce::Colour (0xff252525));

    // Grid lines sit at 0, ±6 and ±12 dB. Their positions are truncated to whole pixels so each 1
    // px line stays sharp.
    if (pw > 0.0f)
        for (const auto y : { y0, yForGain (6.0), yForGain (-6.0), yForGain (12.0), yForGain (-12.0) })
            g.fillRect (juce::Rectangle<float> (left, (float) (int) y, pw, 1.0f));

    if (ph > 0.0f)
        for (const auto f : { 100.0, 1000.0, 10000.0 })
            g.fillRect (juce::Rectangle<float> ((float) (int) xForFrequency (f), top, 1.0f, ph));

    g.setColour (juce::Colour (0xff5a5a5f));
    g.setFont (juce::Font (9.0f));

    // Each label box spans 27 px, right-aligned inside the 30 px left margin and centred
    // vertically on its grid line.
    for (const int db : { 12, 6, 0, -6, -12 })
        g.drawText ((db > 0 ? "+" : "") + juce::String (db), juce::Rectangle<int> (0, (int) yForGain (db) - 5, 27, 10),
                    juce::Justification::centredRight, false);

    const int labelY = (int) (ph + top + 2.0f);
    const auto frequencyLabel = [&] (const char* text, double hz, int offset, juce::Justification justification)
    {
        g.drawText (text, juce::Rectangle<int> ((int) xForFrequency (hz) + offset, labelY, 30, 11), justification, false);
    };
    // The end labels are left- and right-aligned so they stay inside the plot's extent. The inner
    // labels sit in 30 px boxes shifted by 15 px to centre them on their lines.
    frequencyLabel ("20", 20.0, -2, juce::Justification::centredLeft);
    frequencyLabel ("100", 100.0, -15, juce::Justification::centred);
    frequencyLabel ("1k", 1000.0, -15, juce::Justification::centred);
    frequencyLabel ("10k", 10000.0, -15, juce::Justification::centred);
    frequencyLabel ("20k", 20000.0, -30, juce::Justification::centredRight);

    const auto response = computeEqResponse();
    // The fill copies the curve and closes it along the 0 dB line, so it shades the area between
    // the curve and 0 dB.
    auto area = response;
    area.lineTo (left + pw, y0);
    area.lineTo (left, y0);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (responseColour.withAlpha (0.19f * e), left, top, responseColour.withAlpha (0.03f * e), left, top + ph, false));
    g.fillPath (area);
    g.setColour (responseColour.withAlpha (e));
    g.strokePath (response, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A band being dragged takes precedence over the hovered one, so the readout stays on the
    // dragged band when the mouse passes over another handle.
    const int active = dragBand >= 0 ? dragBand : hoverBand;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[(size_t) b];

        if (band.parameters.frequency == nullptr)
            continue;

        const auto p = handlePosition (b);
        const bool isActive = b == active;
        // Handles have a radius of 5 px, or 6.5 px with a dashed vertical guide when active.
        float r = 5.0f;

        if (isActive)
        {
            const float dashes[] = { 2.0f, 3.0f };
            g.setColour (band.colour.withAlpha (0.35f));
            g.drawDashedLine ({ p.x, top, p.x, top + ph }, dashes, 2, 1.0f);
            r = 6.5f;
        }

        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // The shadow is 1 px larger in radius than the handle, leaving a dark ring around it.
        g.fillEllipse (juce::Rectangle<float> (2.0f * (r + 1.0f), 2.0f * (r + 1.0f)).withCentre (p));
        g.setColour (band.colour.withAlpha (isActive ? 1.0f : 0.85f));
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (p));
        g.setColour (juce::Colours::white.withAlpha (isActive ? 0.9f : 0.35f));
        g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (p), 1.0f);

        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.setFont (juce::Font (8.0f, juce::Font::bold));
        g.drawText (band.label,
                    juce::Rectangle<int> (juce::roundToInt (p.x - r), juce::roundToInt (p.y - r), juce::roundToInt (2.0f * r), juce::roundToInt (2.0f * r)),
                    juce::Justification::centred, false);
    }

    // The readout is drawn at a fixed spot near the top-left corner, not beside the handle.
    if (active >= 0 && bands[(size_t) active].parameters.frequency != nullptr)
    {
        const auto& band = bands[(size_t) active];
        const auto text = readoutText (realParameterValue (band.parameters.frequency), realParameterValue (band.parameters.gain),
                                       realParameterValue (band.parameters.q));
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.fillRoundedRectangle (34.0f, 9.0f, 150.0f, 14.0f, 3.0f);
        g.setColour (band.colour);
        g.setFont (juce::Font (9.5f));
        g.drawText (text, juce::Rectangle<int> (39, 9, 140, 14), juce::Justification::centredLeft, false);
    }
}

//==============================================================================
void EqCurveWidget::mouseMove (const juce::MouseEvent& e)
{
    const int band = bandAt (e.position);

    // The cursor and display are updated only when the band under the mouse changes, not on every
    // move.
    if (band != hoverBand)
    {
        hoverBand = band;
        setMouseCursor (band >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void EqCurveWidget::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand != -1)
    {
        hoverBand = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void EqCurveWidget::mouseDown (const juce::MouseEvent& e)
{
    // dragBand is set even on a miss, so a press away from any handle leaves it at -1 and the drag
    // and release handlers do nothing.
    dragBand = bandAt (e.position);

    if (dragBand < 0)
        return;

    // A right-button press drags Q. A band without a Q parameter cancels the drag, because
    // endGestures would otherwise have nothing to end.
    qDrag = e.mods.isRightButtonDown();
    const auto& p = bands[(size_t) dragBand].parameters;

    if (qDrag)
    {
        if (p.q == nullptr)
        {
            dragBand = -1;
            return;
        }

        // The starting Q and y are recorded because mouseDrag scales from them rather than from
        // the previous event.
        qDragStart = realParameterValue (p.q);
        qDragStartY = e.position.y;
        p.q->beginChangeGesture();
    }
    else
    {
        // Gestures begin only for the parameters that exist. endGestures applies the same null
        // checks under the same qDrag value, so begins and ends stay paired.
        if (p.frequency != nullptr)
            p.frequency->beginChangeGesture();

        if (p.gain != nullptr)
            p.gain->beginChangeGesture();
    }

    repaint();
}

void EqCurveWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;

    const auto& p = bands[(size_t) dragBand].parameters;

    if (qDrag)
    {
        // Q = start · exp(-dy / 90). Dragging up 90 px multiplies Q by e (about 2.72), and
        // dragging down 90 px divides it by e.
        setParameterReal (p.q, qDragStart * std::exp (-(e.position.y - qDragStartY) / qDragPixels));
    }
    else
    {
        // An axis with no extent (a display smaller than its margins) sets nothing.
        const auto pw = plotWidth(), half = plotHeight() * 0.5f;

        if (pw > 0.0f)
            setParameterReal (p.frequency, (float) lowestPlotHz * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, (e.position.x - left) / pw)));

        if (half > 0.0f)
            setParameterReal (p.gain, juce::jlimit (-rangeDb, rangeDb, (half + top - e.position.y) / half * rangeDb));
    }

    repaint();
}

void EqCurveWidget::mouseUp (const juce::MouseEvent& e)
{
    // endGestures reads dragBand and qDrag, so it must run before they are reset.
    endGestures();
    dragBand = -1;
    qDrag = false;
    // The hover is recomputed at the release point, so a handle left under the mouse stays
    // highlighted.
    hoverBand = bandAt (e.position);
    repaint();
}

void EqCurveWidget::endGestures()
{
    // Returns without ending anything when no drag is active, including after a press that missed
    // or was cancelled for lack of a Q parameter.
    if (dragBand < 0)
        return;

    const auto& p = bands[(size_t) dragBand].parameters;

    if (qDrag)
    {
        if (p.q != nullptr)
            p.q->endChangeGesture();
    }
    else
    {
        if (p.frequency != nullptr)
            p.frequency->endChangeGesture();

        if (p.gain != nullptr)
            p.gain->endChangeGesture();
    }
}

/*
 * Draws the band the echo feedback filter leaves on a logarithmic 20 Hz to 20 kHz axis, and turns
 * clicks and drags into parameter changes. The setters take values from the display binder and
 * repaint with the overhang. paint samples magnitudeAt once per column. mouseDown either toggles
 * the enable parameter within one gesture, or captures the band's centre and half-width and opens
 * gestures on both corner parameters. mouseDrag rewrites both corners from that capture, and
 * mouseUp or the destructor ends the gestures.
 */
#include "EchoBodeWidget.h"

#include "OverhangRepaint.h"

#include "RealParameterValue.h"

#include <cmath>

namespace
{
const juce::Colour accent (0xffff8022);
constexpr float lowestHz = 20.0f, highestHz = 20000.0f;

float pow4 (float v) noexcept { return v * v * v * v; }
} // namespace

EchoBodeWidget::EchoBodeWidget (juce::RangedAudioParameter* lowPass, juce::RangedAudioParameter* highPass,
                                juce::RangedAudioParameter* on)
    : lowPassParam (lowPass), highPassParam (highPass), filterOnParam (on)
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setPaintingIsUnclipped (true); // the response line's stroke reaches past the top edge
}

EchoBodeWidget::~EchoBodeWidget()
{
    // A drag cut short by the editor closing still ends its gestures.
    if (dragging)
    {
        if (lowPassParam != nullptr)
            lowPassParam->endChangeGesture();

        if (highPassParam != nullptr)
            highPassParam->endChangeGesture();
    }
}

void EchoBodeWidget::setLowPassHz (float hz)
{
    lowPassHz = hz;
    repaintWithOverhang (*this, paintOverhang);
}

void EchoBodeWidget::setHighPassHz (float hz)
{
    highPassHz = hz;
    repaintWithOverhang (*this, paintOverhang);
}

void EchoBodeWidget::setFilterOn (bool on)
{
    filterOn = on;
    repaintWithOverhang (*this, paintOverhang);
}

float EchoBodeWidget::magnitudeAt (float hz) const noexcept
{
    // A fourth-power high-pass term times a fourth-power low-pass term, under a square root. At hz
    // equal to lowPassHz, with highPassHz far below, this is sqrt(1/2) ≈ 0.707.
    return std::sqrt (1.0f / (pow4 (highPassHz / hz) + 1.0f) * 1.0f / (pow4 (hz / lowPassHz) + 1.0f));
}

juce::Rectangle<float> EchoBodeWidget::enableBox() const noexcept
{
    return { (float) getWidth() - 11.0f, 1.0f, 10.0f, 10.0f };
}

bool EchoBodeWidget::isInEnableBox (juce::Point<float> p) const noexcept
{
    const auto w = (float) getWidth();
    return w - 11.0f <= p.x && p.x < w - 1.0f && 0.0f < p.y && p.y <= 10.0f;
}

void EchoBodeWidget::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Fill and line drop to 28% opacity while the filter is off.
    const float b = filterOn ? 1.0f : 0.28f;

    g.setColour (juce::Colour (0xff100d08));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    if (w > 0 && h > 0)
    {
        const auto span = std::log2 (highestHz) - std::log2 (lowestHz);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));

        for (const float f : { 100.0f, 1000.0f, 10000.0f })
            g.fillRect ((int) ((std::log2 (f) - std::log2 (lowestHz)) / span * (float) w), 0, 1, h);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillRect (0, h / 2, w, 1);

        // One point per column; a one-column display has one point (no division by zero).
        const auto columns = (float) juce::jmax (1, w - 1);
        juce::Path line, area;
        area.startNewSubPath (0.0f, (float) h);
        bool started = false;

        for (int i = 0; i < w; ++i)
        {
            // Column 0 is 20 Hz and the last column is 20 × 1000 = 20 kHz, the same span as the
            // grid.
            const auto f = lowestHz * std::pow (1000.0f, (float) i / columns);
            // A magnitude of 1 lands on the top row and a magnitude of 0 on row h - 1.
            const juce::Point<float> p ((float) i, (1.0f - magnitudeAt (f)) * (float) (h - 1));

            // A non-finite point is left out of both the line and the area, so neither path gets a
            // NaN or infinite vertex.
            if (! std::isfinite (p.y))
                continue;

            if (started)
                line.lineTo (p);
            else
                line.startNewSubPath (p);

            started = true;
            area.lineTo (p);
        }

        // Drops from the last column to the bottom edge so the filled area closes under the curve.
        area.lineTo ((float) (w - 1), (float) h);
        area.closeSubPath();

        g.setColour (accent.withAlpha (0.18f * b));
        g.fillPath (area);
        g.setColour (accent.withAlpha (b));
        g.strokePath (line, juce::PathStrokeType (1.3f));
    }

    const auto box = enableBox();
    g.setColour (filterOn ? accent : juce::Colour (0xff302010));
    g.fillRect (box);
    g.setColour (accent.withAlpha ((juce::uint8) 128));
    g.drawRect (box, 1.0f);
}

void EchoBodeWidget::mouseDown (const juce::MouseEvent& e)
{
    if (isInEnableBox (e.position))
    {
        if (filterOnParam != nullptr)
        {
            filterOnParam->beginChangeGesture();
            // Writes 0 when the filter is on and 1 when it is off, between begin and end so the
            // host sees one change.
            filterOnParam->setValueNotifyingHost (filterOnParam->convertTo0to1 (filterOn ? 0.0f : 1.0f));
            filterOnParam->endChangeGesture();
        }

        // A click in the box never starts a band drag.
        return;
    }

    // The centre is the geometric mean of the corners and the half-width is in octaves. With 8000
    // Hz and 200 Hz this gives a centre of about 1265 Hz and a half-width of log2(40) / 2 ≈ 2.66.
    dragCentreHz = std::sqrt (lowPassHz * highPassHz);
    dragHalfOctaves = std::log2 (lowPassHz / highPassHz) * 0.5f;
    dragStart = e.position;
    dragging = true;

    if (lowPassParam != nullptr)
        lowPassParam->beginChangeGesture();

    if (highPassParam != nullptr)
        highPassParam->beginChangeGesture();
}

void EchoBodeWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // A display with no width or height has no scale to drag along.
    const auto w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());
    // In octaves, so a drag far past either end still lands on the limits.
    const auto centre = std::log2 (dragCentreHz) + std::log2 (1000.0f) * (e.position.x - dragStart.x) / w;
    // Dragging up by the full height adds 5 half-octaves, and dragging down removes them. The
    // result is clamped to 0 to maxHalfOctaves.
    const auto half = juce::jlimit (0.0f, maxHalfOctaves, dragHalfOctaves - (e.position.y - dragStart.y) / h * 5.0f);

    if (std::isnan (centre) || std::isnan (half))
        return;

    // Each corner is clamped to its own range: the low-pass to 200 Hz to 20 kHz and the high-pass
    // to 20 Hz to 4 kHz.
    setRealParameterValue (lowPassParam, juce::jlimit (200.0f, 20000.0f, std::exp2 (centre + half)));
    setRealParameterValue (highPassParam, juce::jlimit (20.0f, 4000.0f, std::exp2 (centre - half)));
}

void EchoBodeWidget::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // Cleared before the gestures end, so the destructor does not end them a second time.
    dragging = false;

    if (lowPassParam != nullptr)
        lowPassParam->endChangeGesture();

    if (highPassParam != nullptr)
        highPassParam->endChangeGesture();
}

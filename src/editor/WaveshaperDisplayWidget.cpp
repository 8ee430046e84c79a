/*
 * Keeps its own WaveshaperCore in step with the module's settings and paints that core's transfer
 * curve. Each setter clamps where noted, hands the value to the core and repaints the bounds
 * widened by paintOverhang, because painting is unclipped and the stroke can reach past the edges.
 * paint builds its path from curvePoints, so curvePoints returns exactly the geometry that is
 * drawn.
 */
#include "WaveshaperDisplayWidget.h"

#include "OverhangRepaint.h"

#include <cmath>

WaveshaperDisplayWidget::WaveshaperDisplayWidget()
{
    // Neither the widget nor any child takes clicks, so clicks reach whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    setPaintingIsUnclipped (true); // the curve's stroke reaches past the edges where it is held
}

WaveshaperDisplayWidget::~WaveshaperDisplayWidget() = default;

void WaveshaperDisplayWidget::setCurve (int curveIndex)
{
    core.setCurve (curveIndex);
    repaintWithOverhang (*this, paintOverhang);
}

void WaveshaperDisplayWidget::setDrive (float drive)
{
    core.setDrive (juce::jlimit (0.0f, 1.0f, drive));
    repaintWithOverhang (*this, paintOverhang);
}

void WaveshaperDisplayWidget::setBias (float bias)
{
    core.setBias (juce::jlimit (-1.0f, 1.0f, bias));
    repaintWithOverhang (*this, paintOverhang);
}

void WaveshaperDisplayWidget::setLevelDb (float levelDb)
{
    core.setLevelDb (levelDb);
    repaintWithOverhang (*this, paintOverhang);
}

void WaveshaperDisplayWidget::setMix (float mix)
{
    core.setMix (juce::jlimit (0.0f, 1.0f, mix));
    repaintWithOverhang (*this, paintOverhang);
}

void WaveshaperDisplayWidget::setShaperEnabled (bool on)
{
    enabled = on;
    repaintWithOverhang (*this, paintOverhang);
}

std::array<juce::Point<float>, WaveshaperCore::transferPoints> WaveshaperDisplayWidget::curvePoints (int w, int h) const noexcept
{
    // Samples are spread evenly over -inputSpan..inputSpan. Each output is divided by inputSpan,
    // clamped to -1..1 and flipped so that +1.5 is the top row. For h = 101, output 0 gives (0 +
    // 1) * 0.5 = 0.5 and y = 50, while output 1.5 gives y = 0.
    const auto outputs = core.sampleTransferCurve (-inputSpan, inputSpan);
    std::array<juce::Point<float>, WaveshaperCore::transferPoints> points;
    const auto last = (float) (WaveshaperCore::transferPoints - 1);

    for (size_t i = 0; i < points.size(); ++i)
    {
        // A non-finite output is drawn on the zero line so the path stays finite.
        const auto y = std::isfinite (outputs[i]) ? outputs[i] : 0.0f;
        points[i] = { (float) i / last * (float) (w - 1),
                      (1.0f - (juce::jlimit (-1.0f, 1.0f, y / inputSpan) + 1.0f) * 0.5f) * (float) (h - 1) };
    }

    return points;
}

void WaveshaperDisplayWidget::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setColour (juce::Colour (0xff100d08));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    // The background is filled even at zero size, but the curve is skipped because w - 1 or h - 1
    // would be negative.
    if (w <= 0 || h <= 0)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.fillRect (w / 2, 0, 1, h);
    g.fillRect (0, h / 2, w, 1);

    const auto points = curvePoints (w, h);
    juce::Path curve;
    curve.startNewSubPath (points[0]);

    for (size_t i = 1; i < points.size(); ++i)
        curve.lineTo (points[i]);

    // When the shaper is off, the same curve is painted at 28% alpha.
    g.setColour (juce::Colour (0xffff8022).withAlpha (enabled ? 1.0f : 0.28f));
    g.strokePath (curve, juce::PathStrokeType (1.3f));
}

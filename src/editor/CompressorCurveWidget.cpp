/*
 * Plots the compressor's static curve over -60 to 6 dB of input and -60 to 0 dB of output, with a
 * trail of recent measured points. The setters store the threshold, ratio or enabled state and
 * repaint. A 33 ms timer polls meterSource, adds each reading to a ring buffer of trailLength
 * points, and clears the trail once the source is missing or returns false. paint draws the grid,
 * the curve from staticOutputDb and the trail, each point tinted by its distance from the curve.
 */
#include "CompressorCurveWidget.h"

#include "OverhangRepaint.h"
#include "fx/CompressorGain.h"

#include <cmath>

namespace
{
// The input axis spans 66 dB across the width and the output axis 60 dB down the height, so 0 dB
// of input lies 60/66 of the way across (x0 in paint).
constexpr float inputLowDb = -60.0f, inputHighDb = 6.0f, outputLowDb = -60.0f, outputHighDb = 0.0f;
const juce::Colour curveColour (0xffe03820);
} // namespace

CompressorCurveWidget::CompressorCurveWidget()
{
    setInterceptsMouseClicks (false, false);
    setPaintingIsUnclipped (true); // the newest point's halo reaches past the plot's edges
    startTimer (33);
}

CompressorCurveWidget::~CompressorCurveWidget()
{
    stopTimer();
}

void CompressorCurveWidget::setThresholdDb (float db)
{
    thresholdDb = db;
    repaintWithOverhang (*this, paintOverhang);
}

void CompressorCurveWidget::setRatio (float newRatio)
{
    ratio = newRatio;
    repaintWithOverhang (*this, paintOverhang);
}

void CompressorCurveWidget::setCompressorEnabled (bool on)
{
    enabled = on;
    repaintWithOverhang (*this, paintOverhang);
}

// Example: an input of 0 dB gives g = 1 and e = 1.08, so the detector sees about 0.67 dB and the
// gain comes from compressorGainDb at that level. The -120 dB floor keeps log10 away from zero.
float CompressorCurveWidget::staticOutputDb (float inputDb) const noexcept
{
    // The level the compressor's detector sees for a sine of this amplitude.
    const auto g = std::pow (10.0f, inputDb * 0.05f);
    const auto e = g * (1.0f + 0.08f * g);
    const auto detectorDb = e > 0.000001f ? 20.0f * std::log10 (e) : -120.0f;
    return inputDb + compressorGainDb (detectorDb, thresholdDb, ratio, kneeDb);
}

float CompressorCurveWidget::xForInput (float db) const noexcept
{
    // Linear: -60 dB lies at the plot's left edge and 6 dB at its right, so -27 dB falls at the
    // middle.
    return (db - inputLowDb) / (inputHighDb - inputLowDb) * plotArea.getWidth() + plotArea.getX();
}

float CompressorCurveWidget::yForOutput (float db) const noexcept
{
    // Flipped so that 0 dB lies at the top of the plot and -60 dB at the bottom.
    return plotArea.getY() + plotArea.getHeight() - (db - outputLowDb) / (outputHighDb - outputLowDb) * plotArea.getHeight();
}

void CompressorCurveWidget::resized()
{
    // A 3 px inset on every side, never negative on a very small component.
    plotArea = { 3.0f, 3.0f, (float) juce::jmax (0, getWidth() - 6), (float) juce::jmax (0, getHeight() - 6) };
}

void CompressorCurveWidget::timerCallback()
{
    float level = -100.0f, gain = 0.0f;
    const bool ok = meterSource != nullptr && meterSource (level, gain);

    if (ok)
    {
        // A value that is not a number would reach the path: it counts as silence.
        if (! std::isfinite (level))
            level = -100.0f;

        if (! std::isfinite (gain))
            gain = 0.0f;

        // Each point is clamped to the plot's ranges so it never leaves the axes; its output is
        // the measured level plus the gain.
        trail[(size_t) trailWrite] = { juce::jlimit (inputLowDb, inputHighDb, level), juce::jlimit (outputLowDb, outputHighDb, level + gain) };
        // trailWrite is the next slot to fill. Once trailCount reaches trailLength, the oldest
        // point is overwritten.
        trailWrite = (trailWrite + 1) % trailLength;
        trailCount = juce::jmin (trailCount + 1, trailLength);
        repaintWithOverhang (*this, paintOverhang);
    }
    else if (trailCount > 0)
    {
        // When the source stops, the trail is dropped and repainted once; no further repaints
        // follow while it stays empty.
        trailWrite = trailCount = 0;
        repaintWithOverhang (*this, paintOverhang);
    }
}

void CompressorCurveWidget::paint (juce::Graphics& g)
{
    const auto px = plotArea.getX(), py = plotArea.getY(), pw = plotArea.getWidth(), ph = plotArea.getHeight();
    // The shaded band right of x0 covers inputs above 0 dB.
    const auto x0 = px + pw * 60.0f / 66.0f;
    const float b = enabled ? 1.0f : 0.28f;

    g.setColour (juce::Colour (0xff100d08));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    g.setColour (juce::Colour (0x1fef7d24));
    g.fillRect (juce::Rectangle<float> (x0, py, px + pw - x0, ph));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));

    for (int db = -60; db <= 0; db += 10)
    {
        g.fillRect (juce::Rectangle<float> (xForInput ((float) db), py, 1.0f, ph));
        g.fillRect (juce::Rectangle<float> (px, yForOutput ((float) db), pw, 1.0f));
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
    // The diagonal from (-60, -60) to (0, 0) is the unity-gain line.
    g.drawLine (px, py + ph, x0, py, 1.0f);

    g.setColour (juce::Colour (0x593aa06a));
    g.fillRect (juce::Rectangle<float> (xForInput (juce::jlimit (inputLowDb, inputHighDb, thresholdDb)), py, 1.0f, ph));

    const float dashes[] = { 1.5f, 2.5f };
    g.setColour (juce::Colour (0x99e0a828));
    g.drawDashedLine ({ x0, py, x0, py + ph }, dashes, 2, 1.0f);

    juce::Path curve;

    // 133 points 0.5 dB apart cover -60 to 6 dB: i = 132 gives -60 + 66 = 6.
    for (int i = 0; i <= 132; ++i)
    {
        const auto v = inputLowDb + (float) i * 0.5f;
        const juce::Point<float> p (xForInput (v), yForOutput (juce::jlimit (outputLowDb, outputHighDb, staticOutputDb (v))));

        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    g.setColour (curveColour.withAlpha (b));
    g.strokePath (curve, juce::PathStrokeType (1.4f));

    if (trailCount <= 0)
        return;

    for (int i = 0; i < trailCount; ++i)
    {
        // Oldest first. Adding 2 * trailLength keeps the operand of % non-negative; with
        // trailWrite 2 and trailCount 5 in a buffer of length L, i = 0 reads slot L - 3.
        const auto& entry = trail[(size_t) ((trailWrite + i - trailCount + 2 * trailLength) % trailLength)];
        // d > 0 means the point lies above the curve and is tinted red; d < 0 tints blue, fully so
        // at 3 dB of difference. Opacity rises from the oldest point to 0.7 for the newest.
        const auto d = entry.outputDb - juce::jlimit (outputLowDb, outputHighDb, staticOutputDb (entry.inputDb));
        const auto tint = juce::Colours::white.interpolatedWith (juce::Colour (d > 0.0f ? 0xffff1010 : 0xff0848f0),
                                                                 juce::jlimit (0.0f, 1.0f, std::abs (d) / 3.0f));
        g.setColour (tint.withAlpha ((float) (i + 1) / (float) trailCount * 0.7f));
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre ({ xForInput (entry.inputDb), yForOutput (entry.outputDb) }));
    }

    // The newest point, haloed; at an edge of the plot the halo reaches past the display's.
    const auto& newest = trail[(size_t) ((trailWrite + trailLength - 1) % trailLength)];
    const juce::Point<float> centre (xForInput (newest.inputDb), yForOutput (newest.outputDb));
    // Two faint discs of 18 and 11 px overlap into a halo that is denser near the centre, under a
    // 6 px white dot.
    g.setColour (curveColour.withAlpha ((juce::uint8) 26));
    g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (centre));
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (centre));
    g.setColour (juce::Colours::white);
    g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (centre));
}

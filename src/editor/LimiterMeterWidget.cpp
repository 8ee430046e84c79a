/*
 * Polls a caller-supplied source every tick for two peaks and an overshoot. It keeps a falling
 * display level per channel and a decaying over-light value, and draws two segment columns with
 * channel letters above them. resized computes the column areas, and paint only reads the stored
 * state. With no source, or when the source returns false, the columns draw dark.
 */
#include "LimiterMeterWidget.h"

#include <cmath>

namespace
{
float peakDb (float peak) noexcept
{
    // Zero, negative and NaN peaks map to the floor rather than to the -inf or NaN that log10
    // would give.
    return peak > 0.0f ? 20.0f * std::log10 (peak) : LimiterMeterWidget::floorDb;
}

// Jumps up to a higher peak, else falls at a fixed rate, never below the floor.
float follow (float levelDb, float newDb) noexcept
{
    const auto next = newDb > levelDb ? newDb : levelDb - LimiterMeterWidget::fallDbPerTick;
    // From -20 dB with a quieter reading, the level goes to -22.5, then -25 and so on. A NaN
    // result, or one below -100, is clamped to the floor.
    return std::isfinite (next) && next >= LimiterMeterWidget::floorDb ? next : LimiterMeterWidget::floorDb;
}
} // namespace

LimiterMeterWidget::LimiterMeterWidget()
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

LimiterMeterWidget::~LimiterMeterWidget()
{
    stopTimer();
}

int LimiterMeterWidget::litSegments (float levelDb) noexcept
{
    // At -24 dB: (-24 + 48) / 48 × 12 = 6 segments.
    return (int) std::ceil (juce::jlimit (0.0f, 1.0f, (levelDb + 48.0f) / 48.0f) * (float) levelSegments);
}

void LimiterMeterWidget::resized()
{
    // The meters stand below the letter band, so every letter is drawn inside the bounds.
    const auto a = juce::jmax (0.0f, (float) getHeight() - 4.0f - letterBand);
    // Two equal columns with 2 px margins and a 3 px gap: a widget 50 px wide gives columns 21.5
    // px wide, at x 2 and x 26.5.
    const auto b = juce::jmax (0.0f, ((float) juce::jmax (0, getWidth() - 4) - 3.0f) * 0.5f);
    const auto top = 2.0f + letterBand;
    leftMeter = { 2.0f, top, b, a };
    rightMeter = { b + 5.0f, top, b, a };
}

void LimiterMeterWidget::timerCallback()
{
    float left = 0.0f, right = 0.0f, overshoot = 0.0f, reduction = 0.0f;
    // While inactive, the readings stay at zero, so both levels fall to the floor.
    meterActive = meterSource != nullptr && meterSource (left, right, overshoot, reduction);

    levelLeftDb = follow (levelLeftDb, peakDb (left));
    levelRightDb = follow (levelRightDb, peakDb (right));

    // An overshoot raises the light at once; otherwise it decays by a factor of 0.72 per tick, so
    // 1.0 drops below 0.45 after 3 ticks.
    overLight = overshoot > overLight ? overshoot : overLight * 0.72f;

    // The negated test also sets a NaN to zero.
    if (! (overLight >= 0.01f))
        overLight = 0.0f;

    repaint();
}

void LimiterMeterWidget::paintMeter (juce::Graphics& g, juce::Rectangle<float> area, float levelDb) const
{
    const auto pitch = area.getHeight() / (float) segments;
    const auto segmentHeight = juce::jmax (1.0f, pitch - 1.5f);
    const int lit = meterActive ? litSegments (levelDb) : 0;

    for (int i = 0; i < segments; ++i)
    {
        juce::Colour colour;

        if (i < 10)
            colour = juce::Colour (i < lit ? 0xff4cc24c : 0xff16301a);
        else if (i < levelSegments)
            colour = juce::Colour (i < lit ? 0xffe0b020 : 0xff3a3016);
        else
            colour = juce::Colour (meterActive && overLight > (i == levelSegments ? 0.02f : 0.45f) ? 0xffe8402a : 0xff3a1512);

        const auto top = area.getY() + area.getHeight() - (float) (i + 1) * pitch;
        g.setColour (colour);
        g.fillRoundedRectangle (area.getX(), top, area.getWidth(), segmentHeight, 1.0f);
    }
}

void LimiterMeterWidget::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff101014));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    paintMeter (g, leftMeter, levelLeftDb);
    paintMeter (g, rightMeter, levelRightDb);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 80));
    g.setFont (juce::Font (letterHeight));

    // Each letter is centred over its column, in the band above it.
    for (const auto& [meter, letter] : { std::pair { leftMeter, "L" }, std::pair { rightMeter, "R" } })
        g.drawText (letter, juce::Rectangle<float> (meter.getX(), meter.getY() - letterBand, meter.getWidth(), letterHeight),
                    juce::Justification::centred, false);
}

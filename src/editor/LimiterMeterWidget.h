#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The limiter panel's two peak meters: 14 segments each, 12 for the level (4 dB each, from
// -48 dB to 0 dB) and 2 over lights for how hard the limiter's clipper works. Polled every
// 33 ms; dark while the chain has no limiter. Ignores the mouse.
class LimiterMeterWidget : public juce::Component,
                           private juce::Timer
{
public:
    LimiterMeterWidget();
    ~LimiterMeterWidget() override;

    // Peak left, peak right, overshoot, reduction in dB; false when there is no limiter.
    std::function<bool (float&, float&, float&, float&)> meterSource;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One poll (public so that a test can tick it by hand).
    void timerCallback() override;

    float getLevelLeftDb() const noexcept { return levelLeftDb; }
    float getLevelRightDb() const noexcept { return levelRightDb; }
    float getOverLight() const noexcept { return overLight; }
    bool isMeterActive() const noexcept { return meterActive; }
    juce::Rectangle<float> getLeftMeter() const noexcept { return leftMeter; }
    juce::Rectangle<float> getRightMeter() const noexcept { return rightMeter; }

    // The number of lit level segments for a level.
    static int litSegments (float levelDb) noexcept;

    static constexpr int segments = 14, levelSegments = 12;
    static constexpr float fallDbPerTick = 2.5f, floorDb = -100.0f;
    // The channel letters sit in a band above the meters, inside the component.
    static constexpr float letterBand = 10.0f, letterHeight = 9.0f;

private:
    void paintMeter (juce::Graphics& g, juce::Rectangle<float> area, float levelDb) const;

    float levelLeftDb = floorDb, levelRightDb = floorDb;
    float overLight = 0.0f;
    bool meterActive = false;
    juce::Rectangle<float> leftMeter, rightMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterMeterWidget)
};

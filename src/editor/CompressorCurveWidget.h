#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The compressor panel's static input/output curve (input -60..+6 dB, output -60..0 dB) for
// the current threshold and ratio, computed with the module's own gain computer and knee,
// and over it a trail of the last 24 operating points the running compressor reports, each
// tinted by how far it lies off the curve. Polled every 33 ms; ignores the mouse.
class CompressorCurveWidget : public juce::Component,
                              private juce::Timer
{
public:
    CompressorCurveWidget();
    ~CompressorCurveWidget() override;

    // Level in dB and gain change in dB; false when the chain has no compressor.
    std::function<bool (float&, float&)> meterSource;

    void setThresholdDb (float db);
    void setRatio (float newRatio);
    void setCompressorEnabled (bool on);

    float getThresholdDb() const noexcept { return thresholdDb; }
    float getRatio() const noexcept { return ratio; }
    bool isCompressorEnabled() const noexcept { return enabled; }

    struct TrailPoint
    {
        float inputDb = -100.0f, outputDb = -100.0f;
    };

    static constexpr int trailLength = 24;
    int getTrailCount() const noexcept { return trailCount; }
    int getTrailWrite() const noexcept { return trailWrite; }
    const TrailPoint& getTrailEntry (int k) const noexcept { return trail[(size_t) k]; }

    // The static curve's output level for an input level, both in dB.
    float staticOutputDb (float inputDb) const noexcept;

    // Level-to-pixel mappings of the plot.
    float xForInput (float db) const noexcept;
    float yForOutput (float db) const noexcept;
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // One poll (public so that a test can tick it by hand).
    void timerCallback() override;

    static constexpr float kneeDb = 6.0f;

    // How far past its edges it paints: the halo (radius 9) of a point on the plot's edge,
    // which lies 3 px inside, and a pixel of smoothing.
    static constexpr int paintOverhang = 7;

private:
    float thresholdDb = -20.0f, ratio = 4.0f;
    bool enabled = false;
    juce::Rectangle<float> plotArea;

    std::array<TrailPoint, trailLength> trail {};
    int trailWrite = 0, trailCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorCurveWidget)
};

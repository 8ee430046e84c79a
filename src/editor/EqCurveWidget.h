#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

// The equaliser panel's curve and its only control: the combined response of the four bands
// from 20 Hz to 20 kHz and -18 to +18 dB, computed with the module's own band design, with a
// handle per band. A left drag moves a band's frequency and gain, a right drag its Q (up
// raises it); the band under the mouse or being dragged shows its values. Parameters are read
// at every paint and the display repaints every 33 ms, so it needs no bindings.
class EqCurveWidget : public juce::Component,
                      private juce::Timer
{
public:
    static constexpr int numBands = 4;
    static constexpr int responsePoints = 256;

    struct BandParameters
    {
        juce::RangedAudioParameter* frequency = nullptr;
        juce::RangedAudioParameter* gain = nullptr;
        juce::RangedAudioParameter* q = nullptr;
    };

    EqCurveWidget (const std::array<BandParameters, numBands>& bands, juce::RangedAudioParameter* enable);
    ~EqCurveWidget() override;

    // The processor's sample rate in Hz; below 40 kHz, or missing, the curve is drawn for 48 kHz.
    std::function<double()> sampleRateSource;

    // The rate the response is computed for.
    double responseSampleRate() const;

    // The response's level in dB (limited to -18..+18) at 256 frequencies from 20 Hz to
    // 20 kHz, log-spaced, and the path through them.
    std::array<double, responsePoints> computeEqLevels() const;
    juce::Path computeEqResponse() const;

    // The band whose handle is nearest within 12 px (the later band at equal distance), or -1.
    int bandAt (juce::Point<float> position) const;

    // Sets a parameter to a real value (clamped, snapped, host notified); nothing when missing.
    static void setParameterReal (juce::RangedAudioParameter* parameter, float value);

    // The readout of a band's values.
    static juce::String readoutText (float frequencyHz, float gainDb, float q);

    // The plot's geometry for the current size.
    float plotWidth() const noexcept;
    float plotHeight() const noexcept;
    float xForFrequency (double hz) const noexcept;
    float yForGain (double db) const noexcept;
    juce::Point<float> handlePosition (int band) const;

    int getDragBand() const noexcept { return dragBand; }
    int getHoverBand() const noexcept { return hoverBand; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr float left = 30.0f, top = 5.0f, rightMargin = 5.0f, bottomMargin = 13.0f;
    static constexpr float rangeDb = 18.0f, grabRadius = 12.0f, qDragPixels = 90.0f;

private:
    struct Band
    {
        const char* label;
        BandParameters parameters;
        juce::Colour colour;
        int kind;
    };

    void timerCallback() override { repaint(); }
    void endGestures();

    std::array<Band, numBands> bands;
    juce::RangedAudioParameter* enableParam;

    int dragBand = -1, hoverBand = -1;
    bool qDrag = false;
    float qDragStart = 1.0f, qDragStartY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurveWidget)
};

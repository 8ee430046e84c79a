#pragma once

#include "fx/WaveshaperCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The waveshaper panel's transfer curve, from -1.5 to +1.5 on both axes, drawn by a
// WaveshaperCore of its own so the curve shown is the one the module applies. Dimmed, not
// flattened, while the module is switched off. Ignores the mouse.
class WaveshaperDisplayWidget : public juce::Component
{
public:
    WaveshaperDisplayWidget();
    ~WaveshaperDisplayWidget() override;

    void setCurve (int curveIndex);
    void setDrive (float drive);        // clamped to 0..1
    void setBias (float bias);          // clamped to -1..1
    void setLevelDb (float levelDb);
    void setMix (float mix);            // clamped to 0..1
    void setShaperEnabled (bool on);

    bool isShaperEnabled() const noexcept { return enabled; }
    const WaveshaperCore& getCore() const noexcept { return core; }

    // The curve's points for a width and height, as painted.
    std::array<juce::Point<float>, WaveshaperCore::transferPoints> curvePoints (int w, int h) const noexcept;

    void paint (juce::Graphics&) override;

    static constexpr float inputSpan = 1.5f;

    // How far past its edges it paints: the curve's stroke and its mitred corners.
    static constexpr int paintOverhang = 3;

private:
    WaveshaperCore core;
    bool enabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveshaperDisplayWidget)
};

#pragma once

#include "ModulatedBiquad.h"

// The engine's filter on the summed voices: low-pass, band-pass or high-pass with a cutoff
// position per sample. The stage keeps its state across a resonance change; a type change
// starts from silence.
class CarrierFilter
{
public:
    // The "FilterRes" value 0..1 reaches the filter scaled by this, so q spans 0.7071..4.4446.
    static constexpr float resonanceScale = 0.55f;

    void prepare (double sampleRate, int blockSize);
    void reset() noexcept { stage.reset(); }

    // 2 low-pass, 3 band-pass, 4 high-pass.
    void setType (int newType) noexcept;
    void setResonance (float r) noexcept;

    int getType() const noexcept { return type; }
    float getResonance() const noexcept { return resonance; }
    const ModulatedBiquad& getStage() const noexcept { return stage; }

    // The filter type for a "FilterPass" value: 0 low-pass, 1 band-pass, 2 high-pass.
    static int typeForPass (float passValue) noexcept;

    // Holds every position of the span inside [0, 1] (in place), then filters both channels.
    void process (int start, int end, float* const* channels, float* cutoffs) noexcept;

    // No tail left: silence in gives silence out, so a silent span can pass unfiltered.
    bool isAtRest() const noexcept { return stage.isAtRest(); }
    // After a silent span: a tail that has fallen 400 dB below full scale ends now.
    void settleTail() noexcept { stage.settleBelow (1.0e-20f); }

private:
    float resonance = 0.0f;
    int type = ModulatedBiquad::lowPass;
    ModulatedBiquad stage;
};

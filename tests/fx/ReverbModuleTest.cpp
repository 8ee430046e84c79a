/*
 * Tests a reverb module's parameter handling. Any write of the enable parameter, even to its
 * current value, must clear the tail; the wet/dry parameter must set wet and dry levels that sum
 * to one; and a block of NaN input must not leave the output broken. enableWithTail sets the
 * module up at 48 kHz with 512-sample blocks and feeds it a 4800-sample impulse. tailPeak then
 * runs 4800 samples of silence and returns the louder channel's peak.
 */
#include "FxTestSignals.h"

#include "engine/ParamIndex.h"
#include "fx/ReverbModule.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
void enableWithTail (ReverbModule& reverb)
{
    reverb.setParameter (ParamIndex::reverbEnable, 1.0f);
    reverb.setParameter (ParamIndex::reverbWetDry, 0.5f);
    // A large room makes the impulse leave a tail that is still clearly audible after 4800
    // samples.
    reverb.setParameter (ParamIndex::reverbRoomSize, 0.9f);
    reverb.prepare (48000, 512);

    auto s = impulse (4800, 1.0f);
    run (reverb, s);
}

float tailPeak (ReverbModule& reverb)
{
    Stereo silence (4800);
    run (reverb, silence);
    return std::max (peak (silence.left), peak (silence.right));
}
} // namespace

TEST (ReverbModule, EverySetOfTheEnableSwitchClearsTheTail)
{
    for (float value : { 1.0f, 0.0f })
    {
        ReverbModule reverb;
        enableWithTail (reverb);
        // A peak above 1e-3 (-60 dB) shows the tail exists before the switch is tested.
        EXPECT_GT (tailPeak (reverb), 1.0e-3f);

        enableWithTail (reverb);
        reverb.setParameter (ParamIndex::reverbEnable, value); // already on, or switched off
        reverb.setParameter (ParamIndex::reverbEnable, 1.0f);
        // Exactly zero, not merely quiet: both "on, on" and "off, on" must empty the reverb's
        // memory.
        EXPECT_EQ (tailPeak (reverb), 0.0f) << value;
    }
}

TEST (ReverbModule, DryIsOneMinusWet)
{
    ReverbModule reverb;
    EXPECT_FALSE (reverb.isEnabled());

    reverb.setParameter (ParamIndex::reverbWetDry, 0.25f);
    reverb.setParameter (ParamIndex::reverbRoomSize, 0.7f);
    reverb.setParameter (ParamIndex::reverbDamping, 0.2f);
    reverb.setParameter (ParamIndex::reverbWidth, 0.6f);

    auto& p = reverb.getParameters();
    EXPECT_FLOAT_EQ (p.wetLevel, 0.25f);
    EXPECT_FLOAT_EQ (p.dryLevel, 0.75f);
    EXPECT_FLOAT_EQ (p.roomSize, 0.7f);
    EXPECT_FLOAT_EQ (p.damping, 0.2f);
    EXPECT_FLOAT_EQ (p.width, 0.6f);
    // Freeze stays off when no parameter touches it.
    EXPECT_EQ (p.freezeMode, 0.0f);
}

TEST (ReverbModule, NanInputLeavesNoLastingDamage)
{
    ReverbModule reverb;
    enableWithTail (reverb);

    // One whole block of NaN at the prepared block size.
    Stereo bad (512, std::numeric_limits<float>::quiet_NaN());
    run (reverb, bad);

    auto s = noise (9600, 0.5f);
    run (reverb, s);
    EXPECT_TRUE (allFinite (s));
    // The module must recover an audible level, not stay finite only by going silent.
    EXPECT_GT (rms (s.left, 4800), 0.05);
}

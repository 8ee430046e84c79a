/*
 * Declares the rack module holding one BassCore and an enabled flag that starts false; its
 * parameters reach the core only through setParameter.
 */
#pragma once

#include "BassCore.h"
#include "IFxModule.h"

// The "Bass" rack module: low-band boost with saturation, sub-octave and punch.
class BassModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override;
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Bass"; }

private:
    BassCore core;
    bool enabled = false;
};

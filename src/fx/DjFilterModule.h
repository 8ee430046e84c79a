/*
 * Declares the rack module built around DjFilterCore; it starts disabled, and getCore gives
 * read-only access to the core's cutoffs and fade.
 */
#pragma once

#include "DjFilterCore.h"
#include "IFxModule.h"

// The "DjFilter" rack module: a one-knob low-pass / high-pass sweep.
class DjFilterModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override;
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "DjFilter"; }

    const DjFilterCore& getCore() const { return core; }

private:
    DjFilterCore core;
    // The module stays off until an enable value above 0.5 arrives.
    bool enabled = false;
};

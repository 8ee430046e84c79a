/*
 * Puts ExciterCore into the rack as the "Exciter" module with its own enable switch. getCore()
 * gives read-only access to the core.
 */
#pragma once

#include "ExciterCore.h"
#include "IFxModule.h"

// The "Exciter" rack module: adds harmonics of the band above its tune frequency.
class ExciterModule : public IFxModule
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void release() override;
    void process (float* left, float* right, int startSample, int endSample, double bpm) override;

    bool setParameter (unsigned parameterIndex, float value) override;
    bool ownsParameter (unsigned parameterIndex) const override;
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return "Exciter"; }

    const ExciterCore& getCore() const { return core; }

private:
    ExciterCore core;
    bool enabled = false;
};

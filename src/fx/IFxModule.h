#pragma once

#include <juce_core/juce_core.h>

// One effect module of the rack. Parameters arrive by global table index in their real
// ranges; process() works in place on [startSample, endSample) of both channels.
class IFxModule
{
public:
    IFxModule() = default;
    virtual ~IFxModule() = default;

    // Modules are plain values underneath: tests build them by value.
    IFxModule (const IFxModule&) = default;
    IFxModule (IFxModule&&) = default;
    IFxModule& operator= (const IFxModule&) = default;
    IFxModule& operator= (IFxModule&&) = default;

    virtual void prepare (double sampleRate, int maxBlockSize) = 0;
    virtual void release() {}
    virtual void process (float* left, float* right, int startSample, int endSample, double bpm) = 0;

    // Given to every module before each span, enabled or not. ppqPosition is the host
    // position at the start of the block; tempo-synced modulation follows it only while the
    // transport runs.
    virtual void setPlayState (double ppqPosition, int activeVoices, bool monoRetrigger, bool transportRunning)
    {
        juce::ignoreUnused (ppqPosition, activeVoices, monoRetrigger, transportRunning);
    }

    virtual bool setParameter (unsigned parameterIndex, float value) = 0;
    virtual bool ownsParameter (unsigned parameterIndex) const = 0;
    virtual bool isEnabled() const = 0;
    virtual const char* getName() const = 0;
};

#pragma once

#include "IFxModule.h"

// A module that owns its parameter block and its enable switch but leaves the sound as it
// is: the stand-in for a module type whose processing is not built yet.
class PassThroughModule : public IFxModule
{
public:
    PassThroughModule (const char* typeName, unsigned firstIndex, unsigned lastIndex, bool enabledInitially)
        : name (typeName), first (firstIndex), last (lastIndex), enabled (enabledInitially) {}

    void prepare (double, int) override {}
    void process (float*, float*, int, int, double) override {}

    bool setParameter (unsigned index, float value) override
    {
        if (! ownsParameter (index))
            return false;

        if (index == first)
            enabled = value > 0.5f;

        return true;
    }

    bool ownsParameter (unsigned index) const override { return index >= first && index <= last; }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return name; }

private:
    const char* name;
    unsigned first, last;
    bool enabled;
};

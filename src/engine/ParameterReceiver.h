#pragma once

// Where the processor's parameter cache sends real parameter values, by table index.
// The synthesis engine is the one receiver in the plug-in; tests put a recorder in its place.
class ParameterReceiver
{
public:
    virtual ~ParameterReceiver() = default;
    virtual void setParameter (int index, float value) = 0;
};

#pragma once

#include "engine/ParameterReceiver.h"

#include <vector>

// Records every value the parameter cache sends, in order.
struct ParameterRecorder : ParameterReceiver
{
    struct Call { int index; float value; };
    std::vector<Call> calls;

    void setParameter (int index, float value) override { calls.push_back ({ index, value }); }
};

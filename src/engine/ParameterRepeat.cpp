/*
 * Nested marks are counted per thread, so the thread stays marked while any instance still lives.
 */
#include "ParameterRepeat.h"

namespace
{
thread_local int depth = 0;
}

ParameterRepeat::ParameterRepeat() noexcept { ++depth; }

ParameterRepeat::~ParameterRepeat() { --depth; }

bool ParameterRepeat::isActiveOnThisThread() noexcept { return depth > 0; }

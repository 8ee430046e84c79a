/*
 * Nested marks are counted per thread, so the thread stays marked while any instance still lives.
 */
#include "OwnParameterChange.h"

namespace
{
thread_local int depth = 0;
}

OwnParameterChange::OwnParameterChange() noexcept { ++depth; }

OwnParameterChange::~OwnParameterChange() { --depth; }

bool OwnParameterChange::isActiveOnThisThread() noexcept { return depth > 0; }

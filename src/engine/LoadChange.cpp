/*
 * Keeps a per-thread nesting count: each constructed mark adds one and each destroyed mark removes
 * one.
 */
#include "LoadChange.h"

namespace
{
thread_local int depth = 0;
}

LoadChange::LoadChange() noexcept { ++depth; }

LoadChange::~LoadChange() { --depth; }

bool LoadChange::isActiveOnThisThread() noexcept { return depth > 0; }

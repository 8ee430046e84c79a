#pragma once

#include "ThreadMark.h"

// Marks the calling thread while the plug-in changes a parameter of its own accord, outside a
// load or a gesture (the echo link copying one side to the other, a module added and switched
// on). Such a change is no value the host handed over, so it is never told back to the host.
using OwnParameterChange = ThreadMark<struct OwnParameterChangeTag>;

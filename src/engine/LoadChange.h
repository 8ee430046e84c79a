#pragma once

#include "ThreadMark.h"

// Marks the calling thread while a preset load or a state restore sets parameter values of its
// own. Values that other threads set meanwhile are not the load's.
using LoadChange = ThreadMark<struct LoadChangeTag>;

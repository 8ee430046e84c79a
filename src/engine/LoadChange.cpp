#include "LoadChange.h"

namespace
{
thread_local LoadChange::Kind current = LoadChange::Kind::none;
}

LoadChange::LoadChange (Kind kind) noexcept : before (current) { current = kind; }

LoadChange::~LoadChange() { current = before; }

LoadChange::Kind LoadChange::onThisThread() noexcept { return current; }

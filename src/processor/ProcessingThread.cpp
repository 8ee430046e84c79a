#include "ProcessingThread.h"

namespace
{
thread_local bool processesAudio = false;
}

void ProcessingThread::markCurrent() noexcept
{
    processesAudio = true;
}

bool ProcessingThread::isCurrent() noexcept
{
    return processesAudio;
}

#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

// What a thread of this process is doing in the kernel, read from /proc: how a test knows that a
// thread it started is held where it should be, instead of giving it a while and hoping.
namespace kernel_waits
{
// The calling thread's ID in the kernel.
inline pid_t thisTask()
{
    return (pid_t) syscall (SYS_gettid);
}

// Whether a thread of this process sleeps in the kernel waiting for a lock (a futex).
inline bool waitsForALock (pid_t thread)
{
    std::ifstream file ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    long call = -1;
    return (file >> call) && call == SYS_futex;
}
} // namespace kernel_waits

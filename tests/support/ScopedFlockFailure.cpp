#include "ScopedFlockFailure.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

namespace
{
// Which descriptors fail (0: none, else 1 + ScopedFlockFailure::On), with which errno, and how
// many calls failed. Atomics: the code under test takes locks on threads of its own.
std::atomic<int> failing { 0 }, failError { 0 }, failed { 0 };

int fromOn (ScopedFlockFailure::On which)
{
    return 1 + (int) which;
}

bool fails (int fd, int operation)
{
    const int which = failing.load();

    if (which == fromOn (ScopedFlockFailure::On::everyDescriptor))
        return true;

    return which == fromOn (ScopedFlockFailure::On::readOnlyDescriptors) && (operation & LOCK_EX) != 0
           && (::fcntl (fd, F_GETFL) & O_ACCMODE) == O_RDONLY;
}
} // namespace

ScopedFlockFailure::ScopedFlockFailure (On which, int error)
{
    assert (failing.load() == 0);
    failError = error;
    failed = 0;
    failing = fromOn (which);
}

ScopedFlockFailure::~ScopedFlockFailure()
{
    failing = 0;
}

int ScopedFlockFailure::failures() const
{
    return failed.load();
}

// Stands in for the C library's flock in this program (and in the code it links).
extern "C" int flock (int fd, int operation) noexcept
{
    using Flock = int (*) (int, int);
    static const auto real = reinterpret_cast<Flock> (::dlsym (RTLD_NEXT, "flock"));

    if (fails (fd, operation))
    {
        ++failed;
        errno = failError.load();
        return -1;
    }

    return real (fd, operation);
}

// Replaces the C library's allocation functions, pthread_mutex_lock/unlock and the open
// family in the validation executable (and, through symbol interposition, in the plug-in
// module it loads), forwarding to glibc and telling AudioThreadWatch what the audio thread
// did. Only linked into plain builds: the sanitizers bring their own allocators.

// The replacements below are the C library's own symbols: no fortified inline versions of
// them in the way.
#undef _FORTIFY_SOURCE

#include "AudioThreadWatch.h"

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    if (AudioThreadWatch::isInCallback())
        AudioThreadWatch::recordAllocation (size);
    else
        AudioThreadWatch::noteHeapCallOutsideCallback();

    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    if (AudioThreadWatch::isInCallback())
        AudioThreadWatch::recordAllocation (count * size);
    else
        AudioThreadWatch::noteHeapCallOutsideCallback();

    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    if (AudioThreadWatch::isInCallback())
        AudioThreadWatch::recordAllocation (size);
    else
        AudioThreadWatch::noteHeapCallOutsideCallback();

    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    if (AudioThreadWatch::isInCallback())
        AudioThreadWatch::recordAllocation (size);
    else
        AudioThreadWatch::noteHeapCallOutsideCallback();

    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    return memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    void* p = memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void free (void* p)
{
    if (p != nullptr && ! AudioThreadWatch::isInCallback())
        AudioThreadWatch::noteHeapCallOutsideCallback();

    __libc_free (p);
}

using MutexFunction = int (*) (pthread_mutex_t*);

static MutexFunction realFunction (const char* name)
{
    return reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static const MutexFunction realLock = realFunction ("pthread_mutex_lock");
    static const MutexFunction realTryLock = realFunction ("pthread_mutex_trylock");

    if (AudioThreadWatch::isInCallback())
    {
        AudioThreadWatch::recordLock();

        // Try first: only a lock that someone else holds is a wait.
        if (realTryLock (mutex) == 0)
        {
            AudioThreadWatch::noteLocked (mutex);
            return 0;
        }

        AudioThreadWatch::recordContendedLock();
    }

    const int result = realLock (mutex);

    if (result == 0)
        AudioThreadWatch::noteLocked (mutex);

    return result;
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const MutexFunction realTryLock = realFunction ("pthread_mutex_trylock");
    const int result = realTryLock (mutex);

    if (result == 0)
    {
        if (AudioThreadWatch::isInCallback())
            AudioThreadWatch::recordLock();

        AudioThreadWatch::noteLocked (mutex);
    }

    return result;
}

int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    static const MutexFunction realUnlock = realFunction ("pthread_mutex_unlock");
    AudioThreadWatch::noteUnlocked (mutex);
    return realUnlock (mutex);
}

// Opens: counted while the watched mutex is held (reading a file under it is waiting on the
// disk), then handed to glibc, with the mode when the flags call for one.
using OpenFunction = int (*) (const char*, int, ...);
using OpenAtFunction = int (*) (int, const char*, int, ...);

static mode_t modeArgument (int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (arguments, int) : 0;
}

int open (const char* path, int flags, ...)
{
    static const auto real = reinterpret_cast<OpenFunction> (dlsym (RTLD_NEXT, "open"));
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeArgument (flags, arguments);
    va_end (arguments);
    AudioThreadWatch::noteFileOpen();
    return real (path, flags, mode);
}

int openat (int folder, const char* path, int flags, ...)
{
    static const auto real = reinterpret_cast<OpenAtFunction> (dlsym (RTLD_NEXT, "openat"));
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeArgument (flags, arguments);
    va_end (arguments);
    AudioThreadWatch::noteFileOpen();
    return real (folder, path, flags, mode);
}

// With 64-bit file offsets throughout, the "64" names are the same functions.
static_assert (sizeof (off_t) == 8);
int open64 (const char* path, int flags, ...) __attribute__ ((alias ("open")));
int openat64 (int folder, const char* path, int flags, ...) __attribute__ ((alias ("openat")));
}

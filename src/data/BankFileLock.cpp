#include "BankFileLock.h"

#include <cstring>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

namespace
{
// The lock files this thread holds: flock would make a second hold by the same thread wait
// for the first.
juce::StringArray& heldByThisThread()
{
    thread_local juce::StringArray held;
    return held;
}

#if ! JUCE_WINDOWS
enum class Take
{
    taken,
    timedOut,
    unsupported, // no locking on this file system
    refused      // a lock file open only for reading that the file system will not lock
};

struct OpenLockFile
{
    int fd = -1;
    bool readOnly = false;
};

// flock needs only a read descriptor: a lock file this user may not write (left by another user
// in a shared folder, or restored read-only) still locks, except where the file system locks
// only descriptors open for writing (NFS).
OpenLockFile openLockFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd >= 0 || errno != EACCES)
        return { fd, false };

    return { ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC), true };
}

// Polled, because a blocking flock cannot be given a deadline. When flock fails, `error` is
// its errno. A failure on a descriptor open for writing means a file system without locks;
// on one open only for reading it may be a file system that will not lock such descriptors
// (EBADF on NFS) while another process holds the lock all the same.
Take takeBefore (const OpenLockFile& file, double deadlineMs, int& error)
{
    for (;;)
    {
        if (::flock (file.fd, LOCK_EX | LOCK_NB) == 0)
            return Take::taken;

        if (errno == EINTR)
            continue; // a signal, not another holder

        if (errno != EWOULDBLOCK)
        {
            error = errno;
            return file.readOnly ? Take::refused : Take::unsupported;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
            return Take::timedOut;

        juce::Thread::sleep (1);
    }
}
#endif
} // namespace

juce::String BankFileLock::getLockError() const
{
    return lockError != 0 ? juce::String (std::strerror (lockError)) : juce::String();
}

juce::File BankFileLock::lockFileFor (const juce::File& bankFile)
{
    return bankFile.getSiblingFile (bankFile.getFileName() + ".lock");
}

juce::File BankFileLock::turnFileFor (const juce::File& bankFile)
{
    return bankFile.getSiblingFile (bankFile.getFileName() + ".turn");
}

#if ! JUCE_WINDOWS
BankFileLock::BankFileLock (const juce::File& bankFile, int timeoutMs)
{
    if (bankFile == juce::File())
        return;

    key = lockFileFor (bankFile).getFullPathName();

    if (heldByThisThread().contains (key))
    {
        nested = true;
        return;
    }

    const auto lockFile = openLockFile (juce::File (key));
    fd = lockFile.fd;

    if (fd < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

    // flock wakes a waiter when the lock is let go but hands it to nobody, so a process that
    // takes it back at once wins every time. Waiting for it while holding the turn file stops
    // that: the one that let go must take the turn file before the lock, so it waits until
    // the waiter has the lock. A turn file that cannot be locked only costs that fairness.
    const auto turn = openLockFile (turnFileFor (bankFile));
    int error = 0;
    auto got = turn.fd >= 0 ? takeBefore (turn, deadline, error) : Take::unsupported;

    if (got != Take::timedOut)
        got = takeBefore (lockFile, deadline, error);

    if (turn.fd >= 0)
        ::close (turn.fd); // next in turn: whoever waits now

    if (got == Take::taken)
    {
        heldByThisThread().add (key);
        return;
    }

    waitedOut = got == Take::timedOut;
    lockError = got == Take::refused ? error : 0; // else a file system without locking: go ahead unlocked
    ::close (fd);
    fd = -1;
}

BankFileLock::~BankFileLock()
{
    if (fd >= 0)
    {
        heldByThisThread().removeString (key);
        ::close (fd); // releases the lock
    }
}

bool BankFileLock::isHeld() const noexcept
{
    return fd >= 0 || nested;
}
#else
BankFileLock::BankFileLock (const juce::File& bankFile, int timeoutMs)
{
    if (bankFile == juce::File())
        return;

    key = lockFileFor (bankFile).getFullPathName().toLowerCase();

    if (heldByThisThread().contains (key))
    {
        nested = true;
        return;
    }

    fallback = std::make_unique<juce::InterProcessLock> ("Orvane " + key.replaceCharacters ("\\/:", "___"));

    if (! fallback->enter (timeoutMs))
    {
        fallback.reset();
        waitedOut = true;
        return;
    }

    heldByThisThread().add (key);
}

BankFileLock::~BankFileLock()
{
    if (fallback != nullptr)
    {
        heldByThisThread().removeString (key);
        fallback->exit();
    }
}

bool BankFileLock::isHeld() const noexcept
{
    return fallback != nullptr || nested;
}
#endif

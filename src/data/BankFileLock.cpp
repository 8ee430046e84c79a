#include "BankFileLock.h"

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
} // namespace

juce::File BankFileLock::lockFileFor (const juce::File& bankFile)
{
    return bankFile.getSiblingFile (bankFile.getFileName() + ".lock");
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

    fd = ::open (key.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            heldByThisThread().add (key);
            return;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // no locking on this file system: go ahead as before

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            waitedOut = true;
            break;
        }

        juce::Thread::sleep (2);
    }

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

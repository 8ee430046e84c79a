#pragma once

#include <juce_core/juce_core.h>

// Holds one bank file for a read-modify-write across processes (a second host, or a host
// that runs each plug-in in its own process): an exclusive flock on a fixed file beside the
// bank, "<bank file name>.lock", which is never deleted. A lock on the bank file itself would
// be lost when a rewrite renames a new file into place, and fcntl locks (such as
// juce::InterProcessLock) drop when any descriptor of the file closes. Taken inside the
// process's own lock of the bank. A thread that already holds the lock of that file takes it
// again at no cost (a change that writes through another change).
//
// Where flock is used, turns are fair: a waiter holds a second file, "<bank file name>.turn",
// until it has the lock, and every taker takes that file first, so a process that rewrites the
// bank many times in a row lets a waiting one in after its current rewrite instead of taking
// the lock back at once. Never on the audio thread: it waits.
class BankFileLock
{
public:
    // Waits up to `timeoutMs` for another process to let go.
    explicit BankFileLock (const juce::File& bankFile, int timeoutMs = 10000);
    ~BankFileLock();

    // True when another process kept the lock for the whole wait: the change must not go
    // ahead. A lock file this user may only read locks as any other where the file system
    // locks it (else cannotLock()). One that can be neither opened nor made does not count, nor
    // does a file system without locking seen through a lock file open for writing: the change
    // then goes ahead unlocked. In a folder that takes no new files its rewrite fails on its own;
    // a lock file this user may not even read, in a folder that takes the rewrite, leaves the
    // bank unguarded against another process.
    bool timedOut() const noexcept { return waitedOut; }

    // True when the lock file is open only for reading and the file system would not lock it
    // (NFS locks only descriptors open for writing, and says EBADF): another process may hold
    // the lock all the same, so the change must not go ahead either. getLockError() says why.
    bool cannotLock() const noexcept { return lockError != 0; }
    juce::String getLockError() const;

    bool isHeld() const noexcept;

    static juce::File lockFileFor (const juce::File& bankFile);
    static juce::File turnFileFor (const juce::File& bankFile); // held by whoever waits; never deleted either

private:
   #if ! JUCE_WINDOWS
    int fd = -1;
   #else
    std::unique_ptr<juce::InterProcessLock> fallback;
   #endif
    bool waitedOut = false, nested = false;
    int lockError = 0; // flock's errno when it would not lock a read-only lock file
    juce::String key;

    JUCE_DECLARE_NON_COPYABLE (BankFileLock)
};

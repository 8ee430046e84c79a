// The lock of a bank file across processes, taken here by threads of one process: each
// BankFileLock opens the lock file anew, and flock sets two open files of it against each
// other as it sets two processes.
#include "DataTestHelpers.h"
#include "data/BankFileLock.h"
#include "support/ScopedFlockFailure.h"
#include "support/Waiting.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace
{
// Whether a BankFileLock made now on another thread would get the lock at once.
bool freeForAnotherThread (const juce::File& bank)
{
    bool free = false;
    std::thread ([&] { free = BankFileLock (bank, 0).isHeld(); }).join();
    return free;
}

// Whether someone waits for the bank's lock: its turn file is held (flock needs only a read
// descriptor, for a turn file this user may not write).
bool someoneWaits (const juce::File& bank)
{
    const auto path = BankFileLock::turnFileFor (bank).getFullPathName();
    int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);

    const bool held = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0;

    if (fd >= 0)
        ::close (fd);

    return held;
}

} // namespace

TEST (BankFileLock, AThreadTakesTheLockItHoldsAgainAtNoCostAndKeepsItUntilTheOuterHoldEnds)
{
    TempFolder temp;
    const auto bank = temp / "Bank.orv";

    {
        const BankFileLock outer (bank, 0);
        ASSERT_TRUE (outer.isHeld());

        {
            const BankFileLock inner (bank, 0);
            EXPECT_TRUE (inner.isHeld());
            EXPECT_FALSE (inner.timedOut());
        }

        EXPECT_FALSE (freeForAnotherThread (bank));
    }

    EXPECT_TRUE (freeForAnotherThread (bank));
    EXPECT_TRUE (BankFileLock::lockFileFor (bank).existsAsFile()); // never deleted, nor the bank made
    EXPECT_FALSE (bank.exists());
}

TEST (BankFileLock, AWaiterRefusesAfterItsDeadlineAndLeavesTheTurnToTheNext)
{
    TempFolder temp;
    const auto bank = temp / "Bank.orv";
    auto holder = std::make_unique<BankFileLock> (bank, 0);
    ASSERT_TRUE (holder->isHeld());

    bool timedOut = false, held = true;
    std::thread ([&]
                 {
                     const BankFileLock waiter (bank, 50);
                     timedOut = waiter.timedOut();
                     held = waiter.isHeld();
                 })
        .join();

    EXPECT_TRUE (timedOut);
    EXPECT_FALSE (held);
    EXPECT_FALSE (someoneWaits (bank));

    holder.reset();
    EXPECT_TRUE (freeForAnotherThread (bank));
}

TEST (BankFileLock, ConcurrentWaiterHasTheLockBeforeTheHolderThatLetGoTakesItBack)
{
    // A holder that lets go and asks again at once (one rewrite after another) gets the lock
    // back only after the thread that was waiting for it has had it.
    TempFolder temp;
    const auto bank = temp / "Bank.orv";
    auto holder = std::make_unique<BankFileLock> (bank, 0);
    ASSERT_TRUE (holder->isHeld());

    std::atomic<bool> waiterHadIt { false }, waiterHeld { false };
    std::thread waiter ([&]
                        {
                            const BankFileLock lock (bank, 60000);
                            waiterHeld = lock.isHeld();
                            waiterHadIt = true;
                        });

    const bool waiterSeen = waiting::waitUntil ([&] { return someoneWaits (bank); });
    holder.reset();
    holder = std::make_unique<BankFileLock> (bank, 60000);
    const bool waiterWentFirst = waiterHadIt;
    waiter.join();

    EXPECT_TRUE (waiterSeen);
    EXPECT_TRUE (holder->isHeld());
    EXPECT_TRUE (waiterHeld);
    EXPECT_TRUE (waiterWentFirst);
}

TEST (BankFileLock, ReadOnlyLockFilesStillKeepASecondHolderOut)
{
    // Lock and turn files left by another user in a shared folder, or restored read-only from
    // a backup, in a folder that still takes the bank's rewrite: flock needs no write access,
    // so they lock as writable ones do.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";

    const struct { const char* what; bool lockReadOnly, turnReadOnly; } cases[] = {
        { "the lock file read-only", true, false },
        { "the turn file read-only", false, true },
        { "both read-only", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto bank = temp / "Bank.orv";

        for (const auto& [file, readOnly] : { std::pair (BankFileLock::lockFileFor (bank), c.lockReadOnly),
                                              std::pair (BankFileLock::turnFileFor (bank), c.turnReadOnly) })
        {
            ASSERT_TRUE (file.create());
            ASSERT_TRUE (file.setReadOnly (readOnly));
        }

        auto holder = std::make_unique<BankFileLock> (bank, 0);
        EXPECT_TRUE (holder->isHeld());
        EXPECT_FALSE (holder->timedOut());

        bool timedOut = false, held = true;
        std::thread ([&]
                     {
                         const BankFileLock second (bank, 50);
                         timedOut = second.timedOut();
                         held = second.isHeld();
                     })
            .join();

        EXPECT_TRUE (timedOut);
        EXPECT_FALSE (held);

        // A patient second holder waits its turn, holding the turn file, and has the lock
        // once the first lets go.
        std::atomic<bool> waiterHeld { false };
        std::thread waiter ([&] { waiterHeld = BankFileLock (bank, 60000).isHeld(); });
        EXPECT_TRUE (waiting::waitUntil ([&] { return someoneWaits (bank); }));
        holder.reset();
        waiter.join();

        EXPECT_TRUE (waiterHeld);

        // Used as they were found, not made writable nor replaced.
        EXPECT_EQ (BankFileLock::lockFileFor (bank).hasWriteAccess(), ! c.lockReadOnly);
        EXPECT_EQ (BankFileLock::turnFileFor (bank).hasWriteAccess(), ! c.turnReadOnly);
    }
}

TEST (BankFileLock, AReadOnlyLockFileTheFileSystemWillNotLockRefusesTheChange)
{
    // Open only for reading, a lock file that flock refuses may still be held by another
    // process (NFS locks only descriptors open for writing): the change must not go ahead,
    // and the refusal is not a wait that ran out. A turn file alone that cannot be locked
    // costs only the order of waiters.
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens read-only files for writing";

    using On = ScopedFlockFailure::On;
    const struct { const char* what; On on; int error; bool lockReadOnly, turnReadOnly, refused; } cases[] = {
        { "NFS, the lock file read-only", On::readOnlyDescriptors, EBADF, true, false, true },
        { "NFS, both read-only", On::readOnlyDescriptors, EBADF, true, true, true },
        { "no locks, the lock file read-only", On::everyDescriptor, ENOLCK, true, false, true },
        { "NFS, the turn file read-only", On::readOnlyDescriptors, EBADF, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto bank = temp / "Bank.orv";

        for (const auto& [file, readOnly] : { std::pair (BankFileLock::lockFileFor (bank), c.lockReadOnly),
                                              std::pair (BankFileLock::turnFileFor (bank), c.turnReadOnly) })
        {
            ASSERT_TRUE (file.create());
            ASSERT_TRUE (file.setReadOnly (readOnly));
        }

        const ScopedFlockFailure fileSystem (c.on, c.error);
        const BankFileLock lock (bank, 0);

        EXPECT_GT (fileSystem.failures(), 0);
        EXPECT_FALSE (lock.timedOut());
        EXPECT_EQ (lock.cannotLock(), c.refused);
        EXPECT_EQ (lock.getLockError(), c.refused ? juce::String (std::strerror (c.error)) : juce::String());
        EXPECT_EQ (lock.isHeld(), ! c.refused);
    }
}

TEST (BankFileLock, AWritableLockFileOnAFileSystemWithoutLocksLetsTheChangeGoAhead)
{
    // Open for writing, a lock file that flock refuses means a file system without locks: no
    // other process can hold the lock either, so the change goes ahead unlocked. One that
    // locks only descriptors open for writing locks it as any other.
    TempFolder temp;
    const auto bank = temp / "Bank.orv";

    {
        const ScopedFlockFailure fileSystem (ScopedFlockFailure::On::everyDescriptor, ENOLCK);
        const BankFileLock lock (bank, 0);

        EXPECT_GT (fileSystem.failures(), 0);
        EXPECT_FALSE (lock.timedOut());
        EXPECT_FALSE (lock.cannotLock());
        EXPECT_FALSE (lock.isHeld());
    }

    const ScopedFlockFailure nfs (ScopedFlockFailure::On::readOnlyDescriptors, EBADF);
    const BankFileLock lock (bank, 0);

    EXPECT_TRUE (lock.isHeld());
    EXPECT_FALSE (lock.cannotLock());
    EXPECT_EQ (nfs.failures(), 0);
}

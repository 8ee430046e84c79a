// The lock of a bank file across processes, taken here by threads of one process: each
// BankFileLock opens the lock file anew, and flock sets two open files of it against each
// other as it sets two processes.
#include "DataTestHelpers.h"
#include "data/BankFileLock.h"
#include "support/Waiting.h"

#include <atomic>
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

// Whether someone waits for the bank's lock: its turn file is held.
bool someoneWaits (const juce::File& bank)
{
    const int fd = ::open (BankFileLock::turnFileFor (bank).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

#include "AudioThreadWatch.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// The watch itself: it must see what it is there to see, or every zero it reports is empty.
TEST (AudioThreadWatch, SeesAllocationsAndContendedLocksInsideTheCallbackOnly)
{
    if (! AudioThreadWatch::isActive())
        GTEST_SKIP() << "no interposers in this build";

    AudioThreadWatch::reset();
    {
        auto outside = std::make_unique<int[]> (100);
        juce::ignoreUnused (outside);
    }
    EXPECT_EQ (AudioThreadWatch::counts().allocations, 0u);

    {
        AudioThreadWatch::ScopedCallback callback;
        auto inside = std::make_unique<int[]> (100);
        juce::ignoreUnused (inside);
    }
    EXPECT_EQ (AudioThreadWatch::counts().allocations, 1u);

    std::mutex mutex;
    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&]
    {
        std::lock_guard<std::mutex> lock (mutex);
        held = true;
        while (! release)
            std::this_thread::yield();
    });

    while (! held)
        std::this_thread::yield();

    // The holder lets go once the wait has been seen (or after a long while, if it never is),
    // so a slow machine cannot let the lock free before the callback asks for it.
    std::thread releaser ([&]
    {
        waiting::waitUntil ([] { return AudioThreadWatch::counts().contendedLocks > 0; });
        release = true;
    });
    {
        AudioThreadWatch::ScopedCallback callback;
        std::lock_guard<std::mutex> lock (mutex); // waits for the holder
    }
    holder.join();
    releaser.join();
    EXPECT_EQ (AudioThreadWatch::counts().contendedLocks, 1u);

    {
        AudioThreadWatch::ScopedCallback callback;
        std::lock_guard<std::mutex> lock (mutex); // free: no wait
    }
    EXPECT_EQ (AudioThreadWatch::counts().contendedLocks, 1u);

    // A watched mutex: heap work and file opens done while holding it are counted, the same
    // work after releasing it is not.
    const juce::TemporaryFile file;
    ASSERT_TRUE (file.getFile().replaceWithText ("read under the lock"));
    const auto path = file.getFile().getFullPathName().toStdString();
    const auto openAndClose = [&path]
    {
        if (const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0)
            ::close (fd);
    };

    std::mutex watched;
    AudioThreadWatch::watchMutex (&watched);
    AudioThreadWatch::reset();
    {
        std::lock_guard<std::mutex> lock (watched);
        auto inside = std::make_unique<int[]> (100); // one allocation, one release
        juce::ignoreUnused (inside);
        openAndClose();
    }
    auto after = std::make_unique<int[]> (100);
    after.reset();
    openAndClose();
    AudioThreadWatch::watchMutex (nullptr);
    EXPECT_EQ (AudioThreadWatch::heapCallsWhileHeld(), 2u);
    EXPECT_EQ (AudioThreadWatch::fileOpensWhileHeld(), 1u);

    {
        std::lock_guard<std::mutex> lock (watched); // no longer watched
        openAndClose();
    }
    EXPECT_EQ (AudioThreadWatch::fileOpensWhileHeld(), 1u);
}

#pragma once

#include <juce_core/juce_core.h>

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Program changes and preset loads asked for on a thread that runs process calls, made on a
// thread of the loader's own. Asking neither allocates, takes a lock nor waits: it leaves the
// request in one word and wakes the thread. The last request wins; one overtaken before the
// thread took it is skipped.
//
// A load made on its caller's thread (the message thread, a host thread that does not process
// audio, an offline render) overtakes whatever was asked before it began: see overtake().
class DeferredLoader
{
public:
    struct Request
    {
        enum class Kind { program, preset };

        Kind kind = Kind::program;
        int first = 0, second = 0; // the program; or the bank and preset indices (-1 allowed)
        std::uint32_t ticket = 0;  // see isCurrent()
    };

    // Runs a request on the loader's thread.
    using Run = std::function<void (const Request&)>;

    explicit DeferredLoader (Run run);
    ~DeferredLoader();

    // Ends the thread: waits for the request running, drops any other. Called by the owner
    // before anything the requests use goes.
    void stop();

    // From any thread, without locking or allocating. Indices out of what a request can carry
    // (a million) are ignored.
    void askForProgram (int program) noexcept;
    void askForPreset (int bankIndex, int presetIndex) noexcept;

    // The program asked for and not yet loaded (or given up), else -1.
    int getAskedProgram() const noexcept;

    // A load made on its caller's thread begins: what was asked before now is no longer wanted.
    // Requests not yet taken are dropped, and one taken already finds its ticket outdated.
    void overtake() noexcept;

    // Whether nothing made on a caller's thread has overtaken the request since it was asked.
    bool isCurrent (std::uint32_t ticket) const noexcept;

    // Waits until no request waits or runs; false when one still does after `timeoutMs`.
    bool waitUntilIdle (int timeoutMs);

    // Whether the caller is the loader's own thread (a listener called by one of its loads).
    bool isLoadingThread() const noexcept;

private:
    void ask (Request::Kind kind, int first, int second) noexcept;
    void runRequests();

    const Run run;

    // The request waiting, packed with its ticket (0: none), the program asked with its ticket
    // (0: none), and how many loads made elsewhere have overtaken the requests: a request's
    // ticket is that count when it was asked.
    std::atomic<std::uint64_t> pending { 0 }, askedProgram { 0 };
    std::atomic<std::uint32_t> overtakes { 0 };

    sem_t wake;
    std::atomic<bool> stopping { false };

    std::mutex idleLock;
    std::condition_variable idleChanged;
    bool running = false;

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (DeferredLoader)
};

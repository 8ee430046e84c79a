#pragma once

#include <juce_core/juce_core.h>

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Program changes and preset loads asked for on an audio thread, made on a thread of the
// loader's own. Asking neither allocates, takes a lock nor waits: it leaves the request in one
// word and wakes the thread. The last request wins; one overtaken before the thread took it is
// skipped.
//
// A load made on its caller's thread (the message thread, a host thread that does not process
// audio, an offline render) overtakes whatever was asked before it began: see overtake(). A
// request that cannot run yet (the plug-in is not prepared) waits for resume().
//
// The thread runs in the batch policy at the default nice value, whatever the thread that made the
// loader runs at: it is never real-time, a request never hands it the asking thread's core, and it
// neither outranks nor trails other normal work.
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

    // Runs a request on the loader's thread: false when it cannot run until resume() is called,
    // which keeps it waiting (unless another is asked meanwhile).
    using Run = std::function<bool (const Request&)>;

    explicit DeferredLoader (Run run);
    ~DeferredLoader();

    // Ends the thread: waits for the request running, drops any other. Called by the owner
    // before anything the requests use goes.
    void stop();

    // From any thread, without locking or allocating. Indices out of what a request can carry
    // (a million) are ignored.
    void askForProgram (int program) noexcept;
    void askForPreset (int bankIndex, int presetIndex) noexcept;

    // As askForProgram and askForPreset, for a request made on a caller's thread that cannot be
    // made now (another thread's load tells its listeners): it waits for resume() or for
    // runWaitingHere(), whoever ends that load calling one of them. The last request still wins.
    void deferProgram (int program) noexcept;
    void deferPreset (int bankIndex, int presetIndex) noexcept;

    // The program asked for and not yet loaded (or given up), else -1.
    int getAskedProgram() const noexcept;

    // A load made on its caller's thread begins: what was asked before now is no longer wanted.
    // Requests not yet taken are dropped, and one taken already finds its ticket outdated.
    void overtake() noexcept;

    // Whether nothing made on a caller's thread has overtaken the request since it was asked.
    bool isCurrent (std::uint32_t ticket) const noexcept;

    // Waits until no request waits or runs (one that has published counts as run), or the one
    // waiting waits for resume(); false when one still runs or waits after `timeoutMs`.
    bool waitUntilIdle (int timeoutMs);

    // On the loader's thread, from inside a request's run: what it changes is in place, and what
    // is left (telling listeners) waits for nothing anyone waits for. Waits for idleness end.
    void published();

    // Whether a request waits to run (not parked) or runs now; whether one waits; whether one
    // runs. Lock-free.
    bool hasWork() const noexcept;
    bool hasWaiting() const noexcept;
    bool isRunning() const noexcept;

    // Whether a request waits for resume(). Lock-free.
    bool hasParked() const noexcept;

    // Lets a request that could not run try again.
    void resume() noexcept;

    // Runs the request waiting, if it is still current, on the caller's thread instead; false
    // when there was none.
    bool runWaitingHere (const Run& runHere);

    // Whether the caller is the loader's own thread (a listener called by one of its loads).
    bool isLoadingThread() const noexcept;

private:
    void ask (Request::Kind kind, int first, int second, bool parked) noexcept;
    void finished (const Request& request) noexcept;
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
    std::atomic<bool> runningNow { false }; // `running`, for readers that take no lock

    // The request waiting could not run, and waits for resume(): so while `parkedAt`, the count
    // of resume() calls when it was tried, is still that count.
    std::atomic<unsigned> resumes { 0 }, parkedAt { ~0u };
    bool isParked() const noexcept { return parkedAt.load() == resumes.load(); }

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (DeferredLoader)
};

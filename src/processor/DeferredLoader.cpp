#include "DeferredLoader.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace
{
// A request in one word: its kind (2 bits), two indices plus one (20 bits each) and its ticket
// (22 bits): how many loads made elsewhere had overtaken the requests when it was asked, modulo
// 2^22. Those loads come one at a time from people and hosts, so the count never comes round.
constexpr std::uint64_t indexBits = 20, ticketBits = 22;
constexpr std::uint64_t indexMask = (std::uint64_t (1) << indexBits) - 1;
constexpr std::uint32_t ticketMask = (std::uint32_t (1) << ticketBits) - 1;

bool fits (int index) noexcept
{
    return index >= -1 && (std::uint64_t) (index + 1) < indexMask;
}

std::uint64_t pack (DeferredLoader::Request::Kind kind, int first, int second, std::uint32_t ticket) noexcept
{
    const std::uint64_t k = kind == DeferredLoader::Request::Kind::program ? 1 : 2;
    return (k << 62) | ((std::uint64_t) (first + 1) << (ticketBits + indexBits)) | ((std::uint64_t) (second + 1) << ticketBits)
         | (ticket & ticketMask);
}

DeferredLoader::Request unpack (std::uint64_t word) noexcept
{
    DeferredLoader::Request r;
    r.kind = (word >> 62) == 1 ? DeferredLoader::Request::Kind::program : DeferredLoader::Request::Kind::preset;
    r.first = (int) ((word >> (ticketBits + indexBits)) & indexMask) - 1;
    r.second = (int) ((word >> ticketBits) & indexMask) - 1;
    r.ticket = (std::uint32_t) word & ticketMask;
    return r;
}

std::uint32_t ticketOf (std::uint64_t word) noexcept
{
    return (std::uint32_t) word & ticketMask;
}

// The program asked for, with its ticket, in one word that is never 0.
constexpr std::uint64_t askedMark = std::uint64_t (1) << 63;

std::uint64_t packAsked (int program, std::uint32_t ticket) noexcept
{
    return askedMark | ((std::uint64_t) ticket << 32) | (std::uint32_t) program;
}

std::uint32_t ticketOfAsked (std::uint64_t asked) noexcept
{
    return (std::uint32_t) (asked >> 32) & ticketMask;
}

// The loader whose thread this is, if any.
thread_local const DeferredLoader* loaderOfThisThread = nullptr;

// A new thread inherits the scheduling of the one that made it, and an instance may be made on a
// real-time thread of the host's. Loads are background work: they must never compete with the
// host's audio threads, nor, woken by a request, take the core of the thread that asked (the
// scheduler lets a woken thread of normal policy run at once in its waker's place, which on a
// busy or single core makes the asking last as long as the load). The batch policy is never
// run in a waker's place and still gets its fair share of a busy machine, so a load ends. The
// nice value is inherited too, and it weighs that share: the default one, so that a load neither
// outranks the host's other work nor starves behind it. (Lowering it back from a raised one needs
// a privilege; without it the inherited one stays.)
void runAsBatchWork() noexcept
{
    sched_param normal {};
    normal.sched_priority = 0;

    if (pthread_setschedparam (pthread_self(), SCHED_BATCH, &normal) != 0)
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);

    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 0);
}
} // namespace

DeferredLoader::DeferredLoader (Run r) : run (std::move (r))
{
    sem_init (&wake, 0, 0);
    thread = std::thread ([this] { runRequests(); });
}

DeferredLoader::~DeferredLoader()
{
    stop();
    sem_destroy (&wake);
}

void DeferredLoader::stop()
{
    if (! thread.joinable())
        return;

    stopping.store (true);
    sem_post (&wake);
    thread.join();
}

void DeferredLoader::askForProgram (int program) noexcept
{
    if (program >= 0)
        ask (Request::Kind::program, program, 0, false);
}

void DeferredLoader::askForPreset (int bankIndex, int presetIndex) noexcept
{
    ask (Request::Kind::preset, bankIndex, presetIndex, false);
}

void DeferredLoader::deferProgram (int program) noexcept
{
    if (program >= 0)
        ask (Request::Kind::program, program, 0, true);
}

void DeferredLoader::deferPreset (int bankIndex, int presetIndex) noexcept
{
    ask (Request::Kind::preset, bankIndex, presetIndex, true);
}

void DeferredLoader::ask (Request::Kind kind, int first, int second, bool parked) noexcept
{
    if (! fits (first) || ! fits (second))
        return;

    const auto ticket = overtakes.load() & ticketMask;
    askedProgram.store (kind == Request::Kind::program ? packAsked (first, ticket) : 0);

    // Parked before it is left, so that the thread never takes it up in between.
    if (parked)
        parkedAt.store (resumes.load());

    pending.store (pack (kind, first, second, ticket));

    if (! parked)
        sem_post (&wake);
}

int DeferredLoader::getAskedProgram() const noexcept
{
    const auto asked = askedProgram.load();
    return asked != 0 ? (int) (std::uint32_t) asked : -1;
}

void DeferredLoader::overtake() noexcept
{
    const auto now = (overtakes.fetch_add (1) + 1) & ticketMask;

    // Only what was asked before: a request asked meanwhile, with the new ticket, stays.
    for (auto word = pending.load(); word != 0 && ticketOf (word) != now;)
        if (pending.compare_exchange_weak (word, 0))
            break;

    for (auto asked = askedProgram.load(); asked != 0 && ticketOfAsked (asked) != now;)
        if (askedProgram.compare_exchange_weak (asked, 0))
            break;
}

bool DeferredLoader::isCurrent (std::uint32_t ticket) const noexcept
{
    return ticket == (overtakes.load() & ticketMask);
}

bool DeferredLoader::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> hold (idleLock);
    return idleChanged.wait_for (hold, std::chrono::milliseconds (timeoutMs),
                                 [this] { return ! running && (pending.load() == 0 || isParked()); });
}

void DeferredLoader::published()
{
    {
        const std::lock_guard<std::mutex> hold (idleLock);
        running = false;
        runningNow.store (false);
    }
    idleChanged.notify_all();
}

bool DeferredLoader::hasWork() const noexcept
{
    return runningNow.load() || (pending.load() != 0 && ! isParked());
}

bool DeferredLoader::hasWaiting() const noexcept
{
    return pending.load() != 0 && ! isParked();
}

bool DeferredLoader::isRunning() const noexcept
{
    return runningNow.load();
}

bool DeferredLoader::hasParked() const noexcept
{
    return pending.load() != 0 && isParked();
}

void DeferredLoader::resume() noexcept
{
    ++resumes;
    sem_post (&wake);
}

bool DeferredLoader::runWaitingHere (const Run& runHere)
{
    const auto word = pending.exchange (0);

    if (word == 0)
        return false;

    const auto request = unpack (word);

    if (isCurrent (request.ticket))
        runHere (request);

    finished (request);
    return true;
}

void DeferredLoader::finished (const Request& request) noexcept
{
    // Loaded or given up: no longer the program asked, unless another was asked since (the same
    // one asked again is the one just loaded).
    if (request.kind == Request::Kind::program)
    {
        auto asked = packAsked (request.first, request.ticket);
        askedProgram.compare_exchange_strong (asked, 0);
    }
}

bool DeferredLoader::isLoadingThread() const noexcept
{
    return loaderOfThisThread == this;
}

void DeferredLoader::runRequests()
{
    loaderOfThisThread = this;
    juce::Thread::setCurrentThreadName ("Orvane loads");
    runAsBatchWork();

    while (! stopping.load())
    {
        if (sem_wait (&wake) != 0 && errno == EINTR)
            continue;

        for (;;)
        {
            // Running from before the request is taken, so that a wait for idleness never falls
            // between the two.
            {
                const std::lock_guard<std::mutex> hold (idleLock);
                running = true;
                runningNow.store (true);
            }

            const auto resumesBefore = resumes.load();
            const auto word = stopping.load() || isParked() ? 0 : pending.exchange (0);
            bool waitForResume = false;

            if (word != 0)
            {
                const auto request = unpack (word);

                if (isCurrent (request.ticket) && ! run (request))
                {
                    // Kept for resume(), unless another was asked meanwhile: the last one wins.
                    // A resume() meanwhile has it tried again at once.
                    auto none = std::uint64_t (0);
                    waitForResume = pending.compare_exchange_strong (none, word);

                    if (waitForResume)
                        parkedAt.store (resumesBefore);
                }
                else
                {
                    finished (request);
                }
            }

            {
                const std::lock_guard<std::mutex> hold (idleLock);
                running = false;
                runningNow.store (false);
            }
            idleChanged.notify_all();

            if (word == 0 || waitForResume)
                break;
        }
    }
}

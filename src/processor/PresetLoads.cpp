#include "PresetLoads.h"
#include "AudioThreadRole.h"

#include "engine/LoadChange.h"

namespace
{
// How long a load made elsewhere, or a state save, waits for the loading thread: it calls
// nothing of the host's, so its load ends, unless this thread holds a lock it needs (a
// parameter's listener lock, say).
constexpr int loadingThreadWaitMs = 10000;

// A lock taken for a scope, waited for or only tried.
struct LockHold
{
    LockHold (const juce::CriticalSection& l, bool wait) : lock (l), held (wait ? (l.enter(), true) : l.tryEnter()) {}
    ~LockHold()
    {
        if (held)
            lock.exit();
    }

    LockHold (const LockHold&) = delete;
    LockHold& operator= (const LockHold&) = delete;

    const juce::CriticalSection& lock;
    const bool held;
};

// Sets a flag for a scope, clearing it also when the scope ends through an exception.
struct ScopedFlag
{
    explicit ScopedFlag (std::atomic<bool>& f) : flag (f) { flag.exchange (true); }
    ~ScopedFlag() { flag.exchange (false); }
    std::atomic<bool>& flag;
};

// Notes the thread holding a lock (or a role) for a scope, the one before it coming back after.
struct ScopedHolder
{
    explicit ScopedHolder (std::atomic<juce::Thread::ThreadID>& t)
        : holder (t), before (t.exchange (juce::Thread::getCurrentThreadId())) {}
    ~ScopedHolder() { holder.store (before); }
    std::atomic<juce::Thread::ThreadID>& holder;
    const juce::Thread::ThreadID before;
};
} // namespace

PresetLoads::PresetLoads (juce::AudioProcessor& p, Target& t, HostValueReports& r, juce::CriticalSection& l,
                          std::atomic<bool>& flag)
    : processor (p), target (t), reports (r), loadLock (l), loading (flag)
{
    loader = std::make_unique<DeferredLoader> ([this] (const Request& request) { return runAsked (request); });
}

PresetLoads::~PresetLoads()
{
    shutDown();
}

void PresetLoads::shutDown()
{
    loader->stop();
}

//==============================================================================
bool PresetLoads::onlyAsksHere() const noexcept
{
    return prepared.load() && ! processor.isNonRealtime() && AudioThreadRole::isAudioThread();
}

void PresetLoads::setCurrentProgram (int program)
{
    if (onlyAsksHere())
    {
        loader->askForProgram (program);
        return;
    }

    overtake();
    load ({ Request::Kind::program, program, 0, 0 }, Where::here);
}

bool PresetLoads::loadPreset (int bankIndex, int presetIndex)
{
    if (onlyAsksHere())
    {
        loader->askForPreset (bankIndex, presetIndex);
        return true;
    }

    overtake();
    const auto outcome = load ({ Request::Kind::preset, bankIndex, presetIndex, 0 }, Where::here);
    return outcome == Outcome::loaded || outcome == Outcome::unchanged;
}

bool PresetLoads::runAsked (const Request& request)
{
    return load (request, Where::loadingThread) != Outcome::notNow;
}

PresetLoads::Outcome PresetLoads::load (const Request& request, Where where)
{
    const HostValueReports::LoadScope underWay (reports, HostValueReports::LoadScope::Kind::load);
    const bool staged = where != Where::here;
    Choice choice;

    {
        const LockHold oneAtATime (presetLoadLock, staged);

        if (! oneAtATime.held)
            return Outcome::refused;

        // Tested and set in one step: a load coming back in on this thread finds it set.
        bool wasLoading = false;

        if ((staged && ! loader->isCurrent (request.ticket)) || ! loading.compare_exchange_strong (wasLoading, true))
            return Outcome::refused;

        const ScopedFlag scopedLoading (loading); // set already; cleared when the load ends
        const ScopedHolder loadingHere (presetLoadThread);
        const LoadChange ownChanges;
        const juce::ScopedLock loads (loadLock);

        // Released since it was asked: it waits for the next prepare.
        if (where == Where::loadingThread && ! prepared.load())
            return Outcome::notNow;

        choice = target.choose (request);
        bool publishingHere = false;

        if (choice.kind == Choice::Kind::missing)
            return Outcome::failed;

        if (choice.kind == Choice::Kind::current)
            return Outcome::unchanged;

        if (choice.kind == Choice::Kind::preset)
        {
            if (staged)
            {
                StagedLoad stagedLoad;
                {
                    const ScopedHolder stagingHere (stagingThread);
                    const juce::ScopedValueSetter<StagedLoad*> stagedHere (staging, &stagedLoad);
                    target.apply (choice);
                }

                ++publishing;
                publishingHere = true;
                swapInStaged (stagedLoad);
            }
            else
            {
                target.apply (choice);
            }
        }

        target.makeCurrent (choice);

        if (publishingHere)
            ++publishing;
    }

    // After the flag and the locks are released: the host may ask back at once. The loading
    // thread and an audio thread never call the host.
    if (choice.kind == Choice::Kind::preset)
        target.announce (request.kind == Request::Kind::program, where == Where::here && ! AudioThreadRole::isAudioThread());

    return Outcome::loaded;
}

void PresetLoads::swapInStaged (StagedLoad& stagedLoad)
{
    {
        // The chain lock before the callback lock, as every chain edit takes them.
        const auto edit = std::move (stagedLoad.chainHold);
        auto& callbackLock = processor.getCallbackLock();
        std::unique_lock<std::mutex> handOver (handOverLock);
        awaitingSwap = &stagedLoad;
        handOverChanged.notify_all();

        // The callback lock is tried rather than waited for: an offline block that holds it may
        // make the swaps in this thread's place (see settleForOfflineBlock), and then waits for
        // this thread to go on to what was asked next.
        while (! stagedLoad.swapped)
        {
            handOver.unlock();

            if (callbackLock.tryEnter())
            {
                {
                    const std::lock_guard<std::mutex> swapping (handOverLock);

                    if (! stagedLoad.swapped)
                        stagedLoad.swaps.makeSwaps();

                    stagedLoad.swapped = true;
                }

                callbackLock.exit();
                handOver.lock();
                break;
            }

            handOver.lock();
            handOverChanged.wait_for (handOver, std::chrono::milliseconds (1), [&stagedLoad] { return stagedLoad.swapped; });
        }

        awaitingSwap = nullptr;
    }

    stagedLoad.swaps.runAfterwards();
}

void PresetLoads::settleForOfflineBlock()
{
    if (! loader->hasWork())
        return;

    // Bounded: a load that cannot be staged because another thread holds what it needs while
    // waiting for the callback lock (an analyzer loaded from the editor, say) takes effect at a
    // later block rather than stalling the render for good.
    const auto until = juce::Time::getMillisecondCounterHiRes() + loadingThreadWaitMs;
    std::unique_lock<std::mutex> handOver (handOverLock);

    for (;;)
    {
        // This thread holds the callback lock the staged load waits for: the swaps are made here,
        // in its place.
        if (awaitingSwap != nullptr && ! awaitingSwap->swapped)
        {
            // The values it sets are the load's own, as on the loading thread.
            const LoadChange ownChanges;
            awaitingSwap->swaps.makeSwaps();
            awaitingSwap->swapped = true;
            handOverChanged.notify_all();
        }

        const bool underWaySwapped = awaitingSwap != nullptr;

        if (! loader->hasWaiting() && (! loader->isRunning() || underWaySwapped))
            return;

        if (juce::Time::getMillisecondCounterHiRes() >= until)
            return;

        // The loading thread tells of a staged load; a load that ends with nothing to swap (the
        // program current already, say) is seen at the next look.
        handOverChanged.wait_for (handOver, std::chrono::milliseconds (1));
    }
}

void PresetLoads::holdChainUntilSwapped (std::unique_lock<std::mutex> edit)
{
    if (auto* stagedLoad = stagedHere())
        stagedLoad->chainHold = std::move (edit);
}

//==============================================================================
bool PresetLoads::mayWaitForLoadingThread() const noexcept
{
    // Never on that thread itself, on a thread holding the load it would wait for, or where a
    // request only asks.
    return ! loader->isLoadingThread() && presetLoadThread.load() != juce::Thread::getCurrentThreadId() && ! onlyAsksHere();
}

void PresetLoads::overtake()
{
    loader->overtake();

    if (mayWaitForLoadingThread())
        loader->waitUntilIdle (loadingThreadWaitMs);
}

void PresetLoads::settleForSave()
{
    if (! mayWaitForLoadingThread())
        return;

    // Not prepared, the loading thread leaves what was asked waiting: made here instead.
    if (prepared.load())
        loader->waitUntilIdle (loadingThreadWaitMs);
    else
        loadAskedHere();
}

void PresetLoads::loadAskedHere()
{
    loader->waitUntilIdle (loadingThreadWaitMs);
    loader->runWaitingHere ([this] (const Request& request) { return load (request, Where::forTheLoadingThread) != Outcome::notNow; });
}

//==============================================================================
PresetLoads::LifecycleCall::LifecycleCall (PresetLoads& l, Kind k) : loads (l), kind (k)
{
    loads.loadLock.enter();

    if (kind == Kind::release)
        loads.prepared.store (false);
}

PresetLoads::LifecycleCall::~LifecycleCall()
{
    if (kind == Kind::prepare)
        loads.prepared.store (true);

    loads.loadLock.exit();

    if (kind != Kind::prepare)
        return;

    // An offline render plays what was asked from its first block: loaded before the prepare
    // returns, not when the loading thread gets round to it.
    if (loads.processor.isNonRealtime() && loads.mayWaitForLoadingThread())
        loads.loadAskedHere();

    loads.loader->resume();
}

PresetLoads::RestoreScope::RestoreScope (PresetLoads& l) : loads (l)
{
    loads.overtake();

    // A preset load running on another thread ends first; one starting now is refused.
    loads.presetLoadLock.enter();
    threadBefore = loads.presetLoadThread.exchange (juce::Thread::getCurrentThreadId());
    loads.loadLock.enter();
    loads.loading.exchange (true);
}

PresetLoads::RestoreScope::~RestoreScope()
{
    loads.loading.exchange (false);
    loads.loadLock.exit();
    loads.presetLoadThread.store (threadBefore);
    loads.presetLoadLock.exit();
}

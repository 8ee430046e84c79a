#include "PresetLoads.h"
#include "AudioThreadRole.h"

#include <optional>

namespace
{
// How long a load made elsewhere, a state save or an offline block waits for the loading thread
// to put what it took up in place: a bound for disks that stall, which no sequence of host or
// editor calls runs out (see the waits in the header).
constexpr int loadingThreadWaitMs = 10000;

// Counts a load under way for a scope, also when the scope ends through an exception.
struct ScopedCount
{
    explicit ScopedCount (std::atomic<int>& c) : count (c) { ++count; }
    ~ScopedCount() { --count; }
    std::atomic<int>& count;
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
                          std::atomic<int>& flag, PublishedState& state)
    : processor (p), target (t), reports (r), loadLock (l), loading (flag), published (state),
      handOver (p.getCallbackLock())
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
    // Whatever the render mode says: JUCE's client hands a process call's parameter changes over
    // before it sets the mode from that call, and a host may switch back to real time through the
    // mode alone. An offline block makes what was asked before it plays.
    return prepared.load() && AudioThreadRole::isAudioThread();
}

void PresetLoads::setCurrentProgram (int program)
{
    if (onlyAsksHere())
    {
        loader->askForProgram (program);
        return;
    }

    overtake();

    if (load ({ Request::Kind::program, program, 0, 0 }, Where::here) == Outcome::notNow)
        defer ([this, program] { loader->deferProgram (program); });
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

    if (outcome == Outcome::notNow)
    {
        defer ([this, bankIndex, presetIndex] { loader->deferPreset (bankIndex, presetIndex); });
        return true;
    }

    return outcome == Outcome::loaded || outcome == Outcome::unchanged;
}

template <typename Leave>
void PresetLoads::defer (Leave&& leave)
{
    leave();

    // The load under way may have ended before the request was left: then nothing takes it up
    // but this thread.
    takeUpDeferred();
}

void PresetLoads::takeUpDeferred()
{
    // Whoever ends the last load telling its listeners takes it up (see Announcing).
    if (announcing.load() > 0 || ! loader->hasParked())
        return;

    // Prepared, the loading thread makes it; otherwise it makes nothing until the next prepare,
    // so a thread that may load makes it here. Nested in a load, the outer one takes it up.
    if (prepared.load())
        loader->resume();
    else if (mayWaitOutsideABlock() && ! AudioThreadRole::isAudioThread())
        loadAskedHere();
}

bool PresetLoads::runAsked (const Request& request)
{
    return load (request, Where::loadingThread) != Outcome::notNow;
}

PresetLoads::Outcome PresetLoads::load (const Request& request, Where where)
{
    // A listener reacting to one of a load's changes on its thread, up to its announcement: made
    // after that load.
    if (InsideLoad::isActiveOnThisThread())
        return where == Where::here ? Outcome::notNow : Outcome::refused;

    const HostValueReports::LoadScope underWay (reports, HostValueReports::LoadScope::Kind::load);
    const bool forLoadingThread = where != Where::here;
    Choice choice;
    StagedLoad stagedLoad;

    {
        const InsideLoad inside;
        std::optional<ScopedCount> loadingHere;   // from the preset-load lock to the last listener
        std::optional<Announcing> announcingHere; // from the span to the last listener

        {
            // The loading thread only tries it (see the waits in the header): when another load
            // or restore holds it, the request waits for that one to end.
            if (where == Where::loadingThread)
            {
                loadingThreadWaits.store (true);

                if (! presetLoadLock.tryEnter())
                    return Outcome::notNow;
            }
            else
            {
                presetLoadLock.enter();
            }

            struct Release
            {
                ~Release()
                {
                    loads.presetLoadLock.exit();

                    if (! mine)
                        loads.presetLoadLockReleased();
                }

                PresetLoads& loads;
                bool mine;
            } release { *this, where == Where::loadingThread };

            if (forLoadingThread && ! loader->isCurrent (request.ticket))
                return Outcome::refused;

            // Another thread's load or restore tells its listeners (up to its span it holds the
            // preset-load lock): this one is made after it, by whoever ends it, so that the
            // listeners and the host hear the last one last. The loading thread's request waits
            // (whoever ends the announcement resumes it); one made here is left with the loader.
            // A save or prepare making what was asked makes it now: it took it from the loader.
            // So does the loading thread in an offline render: a block waits for what was asked
            // before it, and must never find it put off by another thread's listener calls.
            const bool offlineAsk = where == Where::loadingThread && processor.isNonRealtime();

            if (where != Where::forTheLoadingThread && ! offlineAsk && announcing.load() > 0)
                return Outcome::notNow;

            if (where == Where::loadingThread)
                loadingThreadWaits.store (false);

            loadingHere.emplace (loading);
            const ScopedHolder holdingHere (presetLoadThread);
            const LoadChange ownChanges;
            const juce::ScopedLock loads (loadLock);

            // Released since it was asked: it waits for the next prepare.
            if (where == Where::loadingThread && ! prepared.load())
                return Outcome::notNow;

            choice = target.choose (request);

            if (choice.kind == Choice::Kind::missing)
                return Outcome::failed;

            if (choice.kind == Choice::Kind::current)
                return Outcome::unchanged;

            if (const auto* s = seams.load(); s != nullptr && s->staging)
                s->staging();

            {
                const ScopedHolder stagingHere (stagingThread);
                const juce::ScopedValueSetter<StagedLoad*> stagedHere (staging, &stagedLoad);
                target.apply (choice);
            }

            publishStaged (stagedLoad);
            target.makeCurrent (choice);

            // Before the preset-load lock goes (see Announcing).
            announcingHere.emplace (*this);
        }

        // In place: whoever waits for the loading thread goes on, while it tells the listeners.
        if (where == Where::loadingThread)
        {
            loader->published();
            handOver.changed();
        }

        // With every lock released: a listener may call the host. What the listeners hear is the
        // load's own change, whatever thread they are told on (see LoadChange).
        const LoadChange toldByLoad;
        stagedLoad.swaps.runAfterwards();
    }

    // The load is over: the host hears of it, and may ask back at once. The loading thread and an
    // audio thread never call the host.
    if (choice.kind == Choice::Kind::preset)
        target.announce (request.kind == Request::Kind::program, where == Where::here && ! AudioThreadRole::isAudioThread());

    // A request another thread made meanwhile comes next.
    takeUpDeferred();

    return Outcome::loaded;
}

void PresetLoads::publishStaged (StagedLoad& stagedLoad)
{
    // The chain lock before the callback lock, as every chain edit takes them; released after.
    const auto edit = std::move (stagedLoad.chainHold);

    handOver.run ([this, &stagedLoad]
    {
        const std::lock_guard<PublishedState> hold (published);
        stagedLoad.swaps.makeSwaps();
    });
}

bool PresetLoads::settleForOfflineBlock()
{
    const bool wasPrepared = prepared.load();
    bool served = handOver.serve();

    if (loader->hasWork())
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + loadingThreadWaitMs;

        for (;;)
        {
            // This thread holds the callback lock that the load, or another thread's swap it
            // waits behind, needs: their swaps are made here.
            served = handOver.serve() || served;

            if (! loader->hasWork() || juce::Time::getMillisecondCounterHiRes() >= until)
                break;

            handOver.waitForWork (1);
        }
    }

    // A release served here (a host releasing the plug-in while a block runs) leaves nothing to
    // play this block with.
    return ! (served && wasPrepared && ! prepared.load());
}

void PresetLoads::holdChainUntilSwapped (std::unique_lock<std::mutex> edit)
{
    if (auto* stagedLoad = stagedHere())
        stagedLoad->chainHold = std::move (edit);
}

//==============================================================================
bool PresetLoads::mayWaitForLoadingThread() const noexcept
{
    // Never where a request only asks: an audio thread may be inside a block.
    return mayWaitOutsideABlock() && ! onlyAsksHere();
}

bool PresetLoads::mayWaitOutsideABlock() const noexcept
{
    // Never on the loading thread itself, or on a thread inside a load or restore.
    return ! loader->isLoadingThread() && presetLoadThread.load() != juce::Thread::getCurrentThreadId()
        && ! InsideLoad::isActiveOnThisThread();
}

void PresetLoads::loadAskedForOfflineRender()
{
    // A host prepares outside any block, whichever thread it uses (JUCE's client holds no lock of
    // ours around a prepare), so this waits even on a thread that has processed.
    if (processor.isNonRealtime() && mayWaitOutsideABlock())
        loadAskedHere();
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
    // An offline render plays what was asked from its first block, and the same whenever the
    // loading thread would have taken it up: loaded before the prepare, which then prepares it
    // (snapping every glide to its values) as it prepares a program loaded long before.
    if (kind == Kind::prepare)
        loads.loadAskedForOfflineRender();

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

    // What was asked while it prepared, also before the prepare returns.
    loads.loadAskedForOfflineRender();

    loads.loader->resume();
}

//==============================================================================
struct PresetLoads::RestoreScope::Staging
{
    StagedLoad stagedLoad;
    bool published = false;
};

PresetLoads::RestoreScope::RestoreScope (PresetLoads& l) : loads (l), staging (std::make_unique<Staging>())
{
    inside.emplace();
    ownChanges.emplace();

    if (const auto* s = loads.seams.load(); s != nullptr && s->restoring)
        s->restoring();

    loads.overtake();

    // A preset load running on another thread ends first (up to its span); one starting now waits
    // for this one (see the waits in the header).
    loads.presetLoadLock.enter();
    threadBefore = loads.presetLoadThread.exchange (juce::Thread::getCurrentThreadId());
    loads.loadLock.enter();
    ++loads.loading;
    loads.staging = &staging->stagedLoad;
    loads.stagingThread.store (juce::Thread::getCurrentThreadId());
}

void PresetLoads::RestoreScope::publish()
{
    if (staging->published)
        return;

    staging->published = true;
    loads.stagingThread.store (nullptr);
    loads.staging = nullptr;
    loads.publishStaged (staging->stagedLoad);
}

PresetLoads::RestoreScope::~RestoreScope()
{
    publish();
    loads.loadLock.exit();
    loads.presetLoadThread.store (threadBefore);

    {
        const Announcing announcing (loads);
        loads.presetLoadLock.exit();
        loads.presetLoadLockReleased();

        // With every lock released, as after a load.
        staging->stagedLoad.swaps.runAfterwards();
        --loads.loading;
    }

    // The restore is over: a request another thread made meanwhile comes next.
    ownChanges.reset();
    inside.reset();
    loads.takeUpDeferred();
}

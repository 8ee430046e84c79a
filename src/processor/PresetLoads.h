#pragma once

#include "DeferredLoader.h"
#include "HostValueReports.h"
#include "StagedSwaps.h"

#include "engine/LoadChange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// How a program change or a preset load reaches what the audio thread plays, whichever thread
// asks for it, and how loads keep out of the way of the host's lifecycle calls. The processor
// says what a load does (its Target); the rules of the hand-off stand here.
//
// Which thread asks, which thread loads:
// - On an audio thread (see AudioThreadRole) of a prepared instance that renders in real time,
//   a request only asks: it reads no file, allocates nothing, takes no lock and calls nothing of
//   the host's. The loading thread (one per instance) makes the load, staging everything the
//   audio thread plays, and swaps it all in at once under the callback lock: a block plays the
//   old program whole or the new one whole. Of quick requests in a row the last one wins. That
//   load calls nothing of the host's either: the host hears the values from the output of the
//   next process call.
// - Anywhere else (the message thread, a host thread that does not process audio, an offline
//   render, or an instance that is not prepared and so has no audio running) the load is made
//   on the caller's thread before the call returns. It overtakes whatever was asked before it
//   and waits (bounded) for a load the loading thread is making, so as not to be refused by it.
// - A load or restore under way refuses a load begun on another thread, and one coming back in
//   on its own thread (a listener reacting to one of its changes); the loading thread waits its
//   turn instead, and gives up once a load made elsewhere has overtaken its request.
//
// Locks, outermost first: the preset-load lock, the processor's load lock, its chain lock, the
// callback lock, then the hand-over lock below. A block holds the callback lock; an offline
// block that waits for a load takes only the hand-over lock besides, and never the others.
//
// What the host's lifecycle calls wait for:
// - prepareToPlay and releaseResources wait for a load under way on any thread, its swap
//   included, and keep any other from starting until they return. From releaseResources to the
//   next prepareToPlay the loading thread leaves what it was asked waiting: nothing prepares or
//   allocates the effect chain until the host prepares the plug-in again, after which the
//   program asked loads.
//
// An offline render never depends on the loading thread's timing: what was asked before plays
// from its first block.
// - A prepare for an offline render loads what was asked before it returns: it waits for a load
//   the loading thread has taken up, and makes one still waiting itself.
// - An offline block that starts while the loading thread has work (a host that switched to
//   offline while prepared) waits for it, bounded. It holds the callback lock that the load's
//   swap needs, so it makes the swap itself once the load is staged (see settleForOfflineBlock).
// - A state restore overtakes what was asked before it and waits for a load under way.
// - A state save first has what was asked loaded, so that it saves that program whole: it waits
//   for the loading thread, or, while the instance is not prepared, makes the load itself.
// - Destruction ends the loading thread first, waiting for a load under way.
// - reset, bus-layout and precision changes touch nothing a load reads or changes, and wait for
//   nothing (a host may call reset on its audio thread). A host reconfigures between a release
//   and a prepare, where no load runs.
class PresetLoads
{
public:
    using Request = DeferredLoader::Request;

    // What a request names, read from the preset store in one hold of it.
    struct Choice
    {
        enum class Kind
        {
            noPreset, // negative indices: no preset is current afterwards
            current,  // a program whose preset is current already: nothing to do
            missing,  // no such program or preset, or it cannot be read
            preset    // a preset to apply
        };

        Kind kind = Kind::missing;
        int bankIndex = -1, presetIndex = -1;
        juce::String bankName, presetName;
        juce::var params;
    };

    // The processor's part of a load, called with the load locks held but for announce().
    class Target
    {
    public:
        virtual ~Target() = default;

        // Reads what the request names: a program is found by its names, a preset by its
        // indices, wherever the store holds it now.
        virtual Choice choose (const Request& request) = 0;

        // Applies a preset: its chain, values, analyzer, voice and sequence. Everything the audio
        // thread plays goes through swapForAudio(), which stages it while a load is staged.
        virtual void apply (const Choice& choice) = 0;

        // The preset chosen (or none) is current now, and not modified.
        virtual void makeCurrent (const Choice& choice) = 0;

        // With no lock held, after a preset was applied: the host hears of it. `programAsked`: the
        // host asked for it as a program; without `mayCallHost` nothing of the host's is called.
        virtual void announce (bool programAsked, bool mayCallHost) = 0;
    };

    // `loadLock` is the processor's lock for loads of analyzers, voices and sequences, held for
    // a whole preset load; `loading` its loading flag, set while a load or restore runs.
    PresetLoads (juce::AudioProcessor& processor, Target& target, HostValueReports& reports,
                 juce::CriticalSection& loadLock, std::atomic<bool>& loading);
    ~PresetLoads();

    // Ends the loading thread, waiting for a load under way; the owner calls it first when it
    // goes, before anything a load uses.
    void shutDown();

    //==============================================================================
    // A program change (an index of the program list) and a preset load (negative indices: no
    // preset). The result of loadPreset: false for a preset out of range or unreadable and while
    // another load or a restore runs; where it only asks, true.
    void setCurrentProgram (int program);
    bool loadPreset (int bankIndex, int presetIndex);

    // The program asked for and not yet loaded, else -1. Lock-free.
    int getAskedProgram() const noexcept { return loader->getAskedProgram(); }

    // Whether a request made on this thread now only asks. Lock-free.
    bool onlyAsksHere() const noexcept;

    //==============================================================================
    // Held for the whole of prepareToPlay and releaseResources.
    class LifecycleCall
    {
    public:
        enum class Kind { prepare, release };

        LifecycleCall (PresetLoads& loads, Kind kind);
        ~LifecycleCall();

        LifecycleCall (const LifecycleCall&) = delete;
        LifecycleCall& operator= (const LifecycleCall&) = delete;

    private:
        PresetLoads& loads;
        const Kind kind;
    };

    // Held for the whole of a state restore, once its data has been read: a restore overtakes
    // what was asked before it, waits for a load under way, then holds off every other load. Its
    // changes are the load's own (see LoadChange) and the loading flag is set.
    class RestoreScope
    {
    public:
        explicit RestoreScope (PresetLoads& loads);
        ~RestoreScope();

        RestoreScope (const RestoreScope&) = delete;
        RestoreScope& operator= (const RestoreScope&) = delete;

    private:
        PresetLoads& loads;
        const LoadChange ownChanges;
        juce::Thread::ThreadID threadBefore = nullptr;
    };

    // Before a state save: what was asked is loaded first, where this thread may wait for it.
    void settleForSave();

    // Runs `read` (again) until it ran with no staged load between the swap of its values and
    // making its preset current, so that what it read agrees with itself. That span takes no
    // longer than taking the selection's lock; no lock is taken here.
    template <typename Read>
    void readWhole (Read&& read) const
    {
        for (;;)
        {
            const auto before = publishing.load();

            if ((before & 1) == 0)
            {
                read();

                if (publishing.load() == before)
                    return;
            }

            std::this_thread::yield();
        }
    }

    // At the start of a block of an offline render, on the audio thread, with the callback lock
    // held (as hosts call a block): what was asked plays from this block. Returns at once when
    // the loading thread has no work.
    void settleForOfflineBlock();

    // Whether the instance is prepared (between prepareToPlay and releaseResources).
    bool isPrepared() const noexcept { return prepared.load(); }

    //==============================================================================
    // Staging, for the target's apply(): prepared work is swapped in for the audio thread now,
    // under the callback lock, or, while this thread stages a load, with the rest of it. The
    // callable then keeps what it swapped out until after the lock is released.
    template <typename Swap>
    void swapForAudio (Swap&& swap)
    {
        if (auto* stagedLoad = stagedHere())
        {
            stagedLoad->swaps.add (std::forward<Swap> (swap));
            return;
        }

        const juce::ScopedLock lock (processor.getCallbackLock());
        swap();
    }

    // Work that follows the swaps, once the callback lock is released.
    template <typename Work>
    void afterSwaps (Work&& work)
    {
        if (auto* stagedLoad = stagedHere())
            stagedLoad->swaps.addAfterwards (std::forward<Work> (work));
        else
            work();
    }

    // Whether this thread stages a load now.
    bool isStagingHere() const noexcept { return stagedHere() != nullptr; }

    // While staging: the chain lock, held from the chain's preparation until the swap, so that
    // no edit of the chain comes in between. Otherwise released at once.
    void holdChainUntilSwapped (std::unique_lock<std::mutex> edit);

private:
    enum class Where { here, loadingThread, forTheLoadingThread };
    enum class Outcome { loaded, unchanged, failed, refused, notNow };

    struct StagedLoad
    {
        StagedSwaps swaps;
        std::unique_lock<std::mutex> chainHold;
        bool swapped = false; // under the hand-over lock, once staged
    };

    Outcome load (const Request& request, Where where);
    bool runAsked (const Request& request);
    void swapInStaged (StagedLoad& stagedLoad);

    // On a thread that may wait: a load the loading thread has taken up ends, and a request
    // still waiting is made here, as that thread would make it.
    void loadAskedHere();

    // A load made on its caller's thread overtakes what was asked before it, and waits (bounded)
    // for a load the loading thread is making.
    void overtake();
    bool mayWaitForLoadingThread() const noexcept;

    StagedLoad* stagedHere() const noexcept
    {
        // Only the staging thread reads the pointer it set.
        return stagingThread.load() == juce::Thread::getCurrentThreadId() ? staging : nullptr;
    }

    juce::AudioProcessor& processor;
    Target& target;
    HostValueReports& reports;
    juce::CriticalSection& loadLock;
    std::atomic<bool>& loading;

    // Held for a whole preset load or state restore, so that neither runs into another.
    juce::CriticalSection presetLoadLock;

    // The thread holding the preset-load lock: it never waits for the loading thread, which may
    // be waiting for it.
    std::atomic<juce::Thread::ThreadID> presetLoadThread { nullptr };

    // Odd from the swap of a staged load until its preset is made current (see readWhole).
    std::atomic<unsigned> publishing { 0 };

    // Set and cleared under the load lock by prepareToPlay and releaseResources.
    std::atomic<bool> prepared { false };

    // The load being staged, and the thread staging it (under the load lock).
    StagedLoad* staging = nullptr;
    std::atomic<juce::Thread::ThreadID> stagingThread { nullptr };

    // A staged load waiting for the callback lock to make its swaps, which an offline block
    // holding that lock makes for it. The hand-over lock is taken inside the callback lock.
    std::mutex handOverLock;
    std::condition_variable handOverChanged;
    StagedLoad* awaitingSwap = nullptr;

    // Last, so that its thread is made when everything it uses is.
    std::unique_ptr<DeferredLoader> loader;

    JUCE_DECLARE_NON_COPYABLE (PresetLoads)
};

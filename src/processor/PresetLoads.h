#pragma once

#include "DeferredLoader.h"
#include "HostValueReports.h"
#include "PublishedState.h"
#include "StagedSwaps.h"
#include "SwapHandOver.h"

#include "engine/LoadChange.h"
#include "engine/ThreadMark.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// How a program change, a preset load or a state restore reaches what the audio thread plays,
// whichever thread asks for it, and how loads keep out of the way of the host's lifecycle calls.
// The processor says what a load does (its Target); the rules of the hand-off stand here.
//
// Which thread asks, which thread loads:
// - On an audio thread (see AudioThreadRole) of a prepared instance a request only asks, whatever
//   the render mode says at that moment: it reads no file, allocates nothing, takes no lock and
//   calls nothing of the host's. The loading thread (one per instance) makes the load. Of quick
//   requests in a row the last one wins. That load calls nothing of the host's: the host hears
//   the values from the output of the next process call. An offline block plays what was asked
//   from that block on (settleForOfflineBlock), so a bounce stays the same to the bit.
// - Anywhere else (the message thread, a host thread that does not process audio, or an instance
//   that is not prepared and so has no audio running) the load is made on the caller's thread
//   before the call returns. It overtakes whatever was asked before it.
// - No request is lost, and the last one made is what the instance holds at the end. Loads and
//   restores take the preset-load lock up to their spans, in turn. A load begun while another's
//   listeners are told (on another thread, or on its own: a listener reacting to one of its
//   changes) is made after it: the loading thread leaves its request waiting (but in an offline
//   render, whose blocks wait for what was asked before them), and a request made
//   on a caller's thread is left with the loader, without waiting; whoever ends that load takes
//   it up once it has told the host: the loading thread makes it, or, while the instance is not
//   prepared, that thread itself. A restore is not put off: it sets what its state holds,
//   judged in its span. A load made elsewhere overtakes what was asked before it (the loading
//   thread gives up on it) and waits only for a load taken up already to be in place (see 1).
// - A load's or restore's own changes are known by the mark of the thread making them
//   (LoadChange), its listener calls included, never by a count that spans threads: every other
//   change of what the preset holds, whenever it comes, marks it modified.
// - The preset named current outside a load (the browser, after a save or a rename) changes under
//   the load lock with what a save reads of it, so the two change together, before or after any
//   load.
//
// Every load and restore stages: it reads and builds everything first, then makes all of its
// changes (values, effect chain, analyzer, voice, sequence, the preset that is current and its
// modified flag) in one span, under the callback lock and the published state's lock. A block
// plays the old program whole or the new one whole, and a reader holding the published state's
// lock (a state save) sees one of them whole. Only then, with every lock released, are the
// parameters' listeners told (JUCE's client among them, which may call the host), modules taken
// out of the chain released and the host told of the program.
//
// Locks, outermost first: the preset-load lock, the processor's load lock, its chain lock, the
// callback lock, the published state's lock, then the leaves, held for a few stores or reads and
// never while taking another lock: the hand-over's, the loading thread's idle lock, the echo
// link's copy lock, the selection's and the store's (file reads and writes under the store's, but
// no other lock and no call out). A block holds the callback lock and takes none of the others
// but, making swaps for other threads, the published state's and the echo link's.
//
// The waits of the pipeline. For each: who waits, for what, its bound, and why the waiter cannot
// hold what the awaited work needs.
// 1. A load made here, before it starts (overtake), a state save (settleForSave) and a state
//    restore wait for a load the loading thread has taken up to be in place (published), bounded
//    at 10 s; never for its listener calls, which come after. The loading thread, up to there,
//    waits only on the load and chain locks and the leaves, whose holders call nothing of the
//    host's and tell no listener while they hold them (editor loads, the host's prepare and
//    release, rescans, sequence operations, rack edits, store operations; a restore or load on
//    another thread holds the preset-load lock, which the loading thread only tries), and on the
//    callback lock through the hand-over (a block ends, or serves it). So the waiter may hold any
//    host lock or parameter listener lock. It does not wait where it could hold one of those
//    locks itself: on the loading thread, on a thread inside a load or restore, or where a
//    request only asks (an audio thread, which may hold the callback lock). A prepare for an
//    offline render waits as a load made here does, also on a thread that has processed: hosts
//    prepare outside any block, and JUCE's client holds no lock of ours around it. The bound is
//    for disks that stall; no sequence of host or editor calls runs it out.
// 2. The loading thread never waits for the preset-load lock: it tries it, and when another load
//    or restore holds it, leaves its request waiting until that one resumes it as it ends. A load
//    made on its caller's thread, a restore, and a save or prepare making what was asked, wait for
//    it: its holders wait only as in 1 until they release it (before telling any listener).
//    Unbounded, as for the load lock. Nobody waits for a load's listener calls: a load begun
//    meanwhile is put off instead (see above), without a wait.
// 3. Anything that needs the callback lock while it holds the load or chain lock (loads, restores,
//    prepare and release, rescans, sequence operations, rack edits) goes through the hand-over
//    (SwapHandOver): it tries the lock a millisecond apart until it gets it or a serving block
//    makes its swap. Unbounded: a block ends, and a block that waits serves it.
// 4. An offline block that starts while the loading thread has work (a host that switched to
//    offline while prepared, or a program asked on the audio thread just before) waits for it to
//    be in place, serving the hand-over meanwhile, bounded at 10 s. The loading thread waits only
//    as in 1, and whatever waits for the callback lock the block holds is served. The block
//    holds no other lock of the plug-in's (JUCE holds none but the callback lock around a block).
// 5. prepareToPlay and releaseResources wait for the load lock, so for a load or restore under
//    way on any thread to be in place (its staging and swap; not its listener calls), and keep
//    any other from starting until they return. Unbounded: the holders wait only as in 1 and 3.
// 6. A reader of the published state (a save, the editor's timer) waits for its lock, held for
//    the stores of a span or the copies of a read and nothing else, with priority inheritance.
// 7. A copy of the linked echo (EchoLink) waits for its copy lock, which a span holds for the
//    stores that forget the echo's changes; a span never waits for a copy.
// 8. Destruction ends the loading thread first, waiting for a load under way, its listener calls
//    included: a host does not destroy the plug-in from inside a listener of its parameters.
// On an audio thread of a real-time instance none of these waits happens but 6, in a save made
// there; an offline block waits as in 4, and takes 6 and 7 making swaps in other threads' place.
//
// What the host's lifecycle calls do besides: from releaseResources to the next prepareToPlay the
// loading thread leaves what it was asked waiting: nothing prepares or allocates the effect chain
// until the host prepares the plug-in again, after which the program asked loads. A prepare for
// an offline render loads what was asked first and then prepares, so the bounce sounds as if the
// program had been loaded long before, whenever the loading thread would have taken it up.
// reset, bus-layout and precision changes touch nothing a load reads or changes, and wait for
// nothing (a host may call reset on its audio thread); a host reconfigures between a release and
// a prepare, where no load runs.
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
        int program = -1; // the host's program for the preset, -1 when it has none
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

        // Stages a choice: a preset's chain, values, analyzer, voice and sequence, or no preset;
        // either way the preset current afterwards, unmodified. Everything the audio thread
        // plays and the published state go through swapForAudio(), to be made in one span.
        virtual void apply (const Choice& choice) = 0;

        // After the span: the processor's own record of the preset chosen (or none).
        virtual void makeCurrent (const Choice& choice) = 0;

        // With no lock held, after a preset was applied: the host hears of it. `programAsked`: the
        // host asked for it as a program; without `mayCallHost` nothing of the host's is called.
        virtual void announce (bool programAsked, bool mayCallHost) = 0;
    };

    // `loadLock` is the processor's lock for loads of analyzers, voices and sequences, held for
    // a whole preset load up to its span; `loading` its loading flag, counting the loads and
    // restores under way, each from its start to the end of its listener calls (their changes
    // are no edits).
    PresetLoads (juce::AudioProcessor& processor, Target& target, HostValueReports& reports,
                 juce::CriticalSection& loadLock, std::atomic<int>& loading, PublishedState& published);
    ~PresetLoads();

    // Ends the loading thread, waiting for a load under way; the owner calls it first when it
    // goes, before anything a load uses.
    void shutDown();

    //==============================================================================
    // A program change (an index of the program list) and a preset load (negative indices: no
    // preset). The result of loadPreset: false for a preset out of range or unreadable; where it
    // only asks, or is made after a load telling its listeners, true.
    void setCurrentProgram (int program);
    bool loadPreset (int bankIndex, int presetIndex);

    // The program asked for and not yet loaded, else -1. Lock-free.
    int getAskedProgram() const noexcept { return loader->getAskedProgram(); }

    // Whether the loading thread has a request to make, or makes one now (its listener calls
    // included); not one that waits for the next prepare. Lock-free.
    bool isLoaderBusy() const noexcept { return loader->hasWork(); }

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
    // changes are the load's own (see LoadChange), the loading flag is set, and it stages as a
    // load does: publish() makes its changes in one span; its listeners are told as it ends, and
    // then a request made meanwhile is taken up (see defer).
    class RestoreScope
    {
    public:
        explicit RestoreScope (PresetLoads& loads);
        ~RestoreScope();

        void publish();

        RestoreScope (const RestoreScope&) = delete;
        RestoreScope& operator= (const RestoreScope&) = delete;

    private:
        struct Staging;

        PresetLoads& loads;
        std::optional<ThreadMark<struct InsideLoadTag>> inside; // up to its end, which takes up
        std::optional<LoadChange> ownChanges;                     // what waits (see defer)
        juce::Thread::ThreadID threadBefore = nullptr;
        std::unique_ptr<Staging> staging;
    };

    // Before a state save: a load the loading thread has taken up, or is about to, is put in
    // place first, where this thread may wait for it (see the waits above).
    void settleForSave();

    // At the start of a block of an offline render, on the audio thread, with the callback lock
    // held (as hosts call a block): what was asked plays from this block, and swaps other threads
    // wait to make are made. Returns at once when there is neither. False when a release it made
    // for another thread left the block nothing to play with.
    bool settleForOfflineBlock();

    // Whether the instance is prepared (between prepareToPlay and releaseResources).
    bool isPrepared() const noexcept { return prepared.load(); }

    //==============================================================================
    // Staging, for the target's apply(): prepared work is swapped in for the audio thread now,
    // under the callback lock and the published state's lock, or, while this thread stages a load,
    // with the rest of it. The callable then keeps what it swapped out until after the locks are
    // released. It may change the published state, and takes no lock itself.
    template <typename Swap>
    void swapForAudio (Swap&& swap)
    {
        if (auto* stagedLoad = stagedHere())
        {
            stagedLoad->swaps.add (std::forward<Swap> (swap));
            return;
        }

        handOver.run ([this, &swap]
        {
            const std::lock_guard<PublishedState> hold (published);
            swap();
        });
    }

    // Work that needs the callback lock (and nothing published) from a thread that may hold the
    // load or chain lock: see the hand-over in the waits above.
    template <typename Work>
    void underCallbackLock (Work&& work)
    {
        handOver.run (std::forward<Work> (work));
    }

    // Work that follows the swaps, once every lock is released.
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

    //==============================================================================
    // For tests: `staging` runs on a thread about to stage a load (its locks held), `restoring` on
    // a thread about to wait for the loads under way before it restores a state (its data read);
    // isSwapWaiting says whether a thread waits for the callback lock to make its swap. Set while
    // no load runs.
    struct Seams
    {
        std::function<void()> staging, restoring;
    };

    void setSeams (const Seams* s) noexcept { seams.store (s); }
    bool isSwapWaiting() const noexcept { return handOver.hasPosted(); }

private:
    // Marks a thread from the start of a load or restore to its end, its listener calls included.
    using InsideLoad = ThreadMark<struct InsideLoadTag>;

    enum class Where { here, loadingThread, forTheLoadingThread };
    enum class Outcome { loaded, unchanged, failed, refused, notNow };

    struct StagedLoad
    {
        StagedSwaps swaps;
        std::unique_lock<std::mutex> chainHold;
    };

    Outcome load (const Request& request, Where where);
    bool runAsked (const Request& request);

    // Makes a staged load's swaps in one span (see above).
    void publishStaged (StagedLoad& stagedLoad);

    // On a thread that may wait: a load the loading thread has taken up is put in place, and a
    // request still waiting is made here, as that thread would make it.
    void loadAskedHere();

    // A load made on its caller's thread overtakes what was asked before it, and waits (bounded)
    // for a load the loading thread is making.
    void overtake();
    bool mayWaitForLoadingThread() const noexcept;
    bool mayWaitOutsideABlock() const noexcept;
    void loadAskedForOfflineRender();

    // The preset-load lock is free again, released by a thread other than the loading thread: a
    // request left waiting for it runs.
    void presetLoadLockReleased() noexcept
    {
        if (loadingThreadWaits.exchange (false))
            loader->resume();
    }

    // Counts a load or restore from its span until it has told its listeners: under way still, a
    // load begun on another thread is made after it, as the preset-load lock orders them up to
    // the span, but it holds nothing another thread waits for. A request made meanwhile on a
    // caller's thread is left with the loader (defer), and the loading thread's waits: as the
    // last announcement ends, the loading thread is resumed, and the thread that announced takes
    // up what was left (takeUpDeferred) once it has told the host.
    struct Announcing
    {
        explicit Announcing (PresetLoads& l) noexcept : loads (l) { ++loads.announcing; }
        ~Announcing()
        {
            --loads.announcing;
            loads.presetLoadLockReleased();
        }

        PresetLoads& loads;
    };

    // A request made on a caller's thread while another thread's load tells its listeners, or
    // by a listener of a load on its own thread: `leave` leaves it with the loader, for whoever
    // ends the load under way to take up.
    template <typename Leave>
    void defer (Leave&& leave);
    void takeUpDeferred();

    StagedLoad* stagedHere() const noexcept
    {
        // Only the staging thread reads the pointer it set.
        return stagingThread.load() == juce::Thread::getCurrentThreadId() ? staging : nullptr;
    }

    juce::AudioProcessor& processor;
    Target& target;
    HostValueReports& reports;
    juce::CriticalSection& loadLock;
    std::atomic<int>& loading;
    PublishedState& published;

    // Held for a whole preset load or state restore up to its span, so that neither runs into
    // another.
    juce::CriticalSection presetLoadLock;

    // The thread holding the preset-load lock: it never waits for the loading thread, which may
    // be waiting for it.
    std::atomic<juce::Thread::ThreadID> presetLoadThread { nullptr };

    // Set and cleared under the load lock by prepareToPlay and releaseResources.
    std::atomic<bool> prepared { false };

    // Loads and restores made on their callers' threads that are telling their listeners.
    std::atomic<int> announcing { 0 };

    // Set by the loading thread before it tries the preset-load lock, cleared once it has it:
    // whoever releases the lock then resumes the request left waiting.
    std::atomic<bool> loadingThreadWaits { false };

    // The load being staged, and the thread staging it (under the load lock).
    StagedLoad* staging = nullptr;
    std::atomic<juce::Thread::ThreadID> stagingThread { nullptr };

    SwapHandOver handOver;
    std::atomic<const Seams*> seams { nullptr };

    // Last, so that its thread is made when everything it uses is.
    std::unique_ptr<DeferredLoader> loader;

    JUCE_DECLARE_NON_COPYABLE (PresetLoads)
};

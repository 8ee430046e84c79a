#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

namespace Steinberg
{
class FUnknown;
}

namespace Steinberg::Vst
{
class IComponentHandler;
}

// What the host hears of the values a preset load or a state restore sets, on whatever thread
// it runs.
//
// JUCE's VST3 client (7.0.5) passes a parameter change on to its edit controller and to the host
// only when it is made on the plug-in's message thread; from any other thread it keeps the value
// for the output parameter changes of the next process call, of any kind (a block, a bypassed
// block, a parameter flush without audio). On Linux with no editor open the plug-in's message
// thread is one JUCE runs itself, so a program change asked for on the host's own thread goes
// that way: the host goes on showing the old values (the "values changed" notice only makes it
// read the controller's, which are old too), and the next process call hands the kept values
// over, undoing whatever was set in between. JUCE is not patched; instead:
// - such a load tells the host every value itself, through the host's component handler,
//   on the thread the host changed the program from (its own UI thread), as the client does
//   for changes on its message thread; JUCE's host passes each value on to the controller too;
// - until the client can hold nothing from such a load, every value set by any other way (the
//   host, a state restore, a later load on the message thread) is reported again at the end of
//   each block, bypassed or not, so that what the process call hands over is the value now set.
//   The audio thread does that without a lock and without calling the host: it tells the
//   processor's own listeners directly (see ProcessorListenerCalls), and the client, on that
//   thread, only notes the value for the call's output. It ends after two blocks with samples
//   that ran clear of any load or restore, counted only once the client can no longer be
//   ignoring reports: it ignores all of them while its own state restore runs, which ends on the
//   restoring thread a moment after ours returns. Proof of that end is the restoring thread
//   calling the plug-in again (a host syncing its controller after a restore asks for the
//   program at once); without it, a second has passed. The report makes no host call and costs
//   nothing without blocks, so a host that processes no audio may leave it open;
// - a load the host asked for (a program change, on either thread) sends no notice of the
//   program: the host knows it, and the notice's "values changed" restart makes a host copy the
//   controller's values over values it has queued for the plug-in but not yet handed over;
// - a value the host queued on another of its threads before it heard the loaded one may still
//   reach the plug-in afterwards, on the thread the host asked from: the first such value of each
//   parameter the load told the host is told straight back to the host, so that host and
//   plug-in end on the same value. Only within half a second of the load and before the block
//   report ends; never a value set inside a gesture, nor one the plug-in set itself (its own
//   changes on the message thread reach the host through the client already).
// - a load made on an audio thread (offline, or on an instance not prepared), or on the plug-in's
//   loading thread (a program change asked on an audio thread), calls nothing of the host's: the
//   host hears its values from the output of the next process call, watched as above, and
//   nothing is told back; a value is never told back from a thread that runs process calls (see
//   AudioThreadRole), which may be inside one.
// JUCE hands the processor the host's handler only when it installs the processor, as the host
// connects the plug-in's parts: a host that sets its handler afterwards (as the VST3 SDK's own
// hosting does) is told nothing here. Whatever the handler, the client's edit controller goes on
// holding the old values after a load off the message thread; ControllerSync brings it up to
// date, and asks a host not told here to read it, on the host's thread of the load (after a load
// on the loading thread, it brings the controller up to date from the message thread and asks
// the host nothing).
// The host is called only on a thread it called the plug-in from, as the VST3 SDK asks: the one
// it changed the program from. Reporting there needs no wait for the plug-in's message thread and
// is over before the host's next step. Reports made from the plug-in's message thread instead
// would reach the host on a thread not its own (with no editor open on Linux, one JUCE runs
// itself), and JUCE's host replays those later, from its parameter dispatcher, over whatever it
// has set in between.
// One wait: for the handler lock, held only to swap the handler or count a reference to it (the
// host's calls are made with a counted reference and no lock). The host's thread setting its
// handler, a load's thread, a value told back and ControllerSync (under its own lock) wait for it,
// never an audio thread: the block's reports take no lock, and a value reaching the plug-in on a
// thread that runs process calls returns before it.
// A parameter flush runs none of the plug-in's code, so values the host sets after such a load
// and before any block can still be put back by a flush that comes first (see the README).
class HostValueReports
{
public:
    // How a block reports a parameter's value again: to the processor's own listeners, without
    // any lock. Called on the audio thread.
    using Report = std::function<void (int index, float value)>;

    // The clock the time limits are measured on, in milliseconds; a test may give its own.
    using Clock = std::function<double()>;

    explicit HostValueReports (Report reportAgain, Clock clock = {});
    ~HostValueReports();

    // The handler JUCE's client gives the processor (VST3ClientExtensions); none outside a host.
    void setComponentHandler (Steinberg::FUnknown* handler);

    // Held for the whole of a preset load or a state restore, report included: while any is
    // under way, no block ends the watch (one that ended meanwhile would leave the host the
    // values the load or restore replaces). A restore then waits for proof that the client has
    // left its own restore (see restoringThreadCalled).
    class LoadScope
    {
    public:
        enum class Kind { load, restore };

        LoadScope (HostValueReports& r, Kind k) noexcept;
        ~LoadScope();

        LoadScope (const LoadScope&) = delete;
        LoadScope& operator= (const LoadScope&) = delete;

    private:
        HostValueReports& reports;
        Kind kind;
    };

    // Any call the host makes into the plug-in, on the thread it makes it from: once the thread
    // of the last restore calls again, the client has left that restore.
    void hostCalled() noexcept;

    // A preset load is about to set its values, on this thread. Off the message thread the watch
    // starts now, before any value reaches JUCE's client, so that a value the host sets from
    // then on is reported again, whenever it comes.
    void valuesComing (bool offMessageThread) noexcept;

    // A preset load has set its values, on this thread. Off the message thread JUCE's client
    // keeps them for the next process call: they are told to the host through its handler and
    // watched. On it, the client has told the host each value the load set (`setByLoad`, by
    // index). `hostAsked`: a program change. Without `mayCallHost` (a load made on an audio
    // thread, or on the plug-in's own loading thread) the host is not called: it
    // hears the values from the output of the next process call, and nothing is told back.
    // True when the host needs no notice of the program: it asked for it, or heard every value
    // from the handler; false when it must be told (the caller then gives the notice).
    // `toldEveryValue`, when given, says whether the handler was told every value here.
    bool presetLoaded (const juce::Array<juce::AudioProcessorParameter*>& parameters, bool offMessageThread,
                       bool hostAsked, const std::function<bool (int)>& setByLoad, bool mayCallHost = true,
                       bool* toldEveryValue = nullptr);

    // A counted reference to the handler JUCE's client gave the processor (the host set it
    // before it connected the plug-in's parts), for the caller to call with no lock held and then
    // release; null when there is none.
    Steinberg::Vst::IComponentHandler* acquireHandler();

    // A parameter takes a value that is not a block's report, on any thread, as it is set (from
    // inside the parameter's setValue, before JUCE takes the parameter's listener lock: a value
    // told back to the host from here never holds a lock the audio thread takes). `byLoad` while
    // a load or restore makes it, `ownChange` when the plug-in made it itself outside a load.
    // While a watch runs every change is noted, a load's or a restore's too (one on the message
    // thread, or a restore, keeps nothing with the client for the next process call, which would
    // otherwise hand the host an earlier load's value). Never calls the host on a thread that
    // runs process calls.
    void parameterChanged (const juce::AudioProcessorParameter& parameter, int index, float value, bool byLoad,
                           bool ownChange);

    // The plug-in's own gestures (its editor), which the client reports to the host itself.
    void gestureChanged (int index, bool starting) noexcept;

    // At the start and at the end of every process call that reaches the plug-in, bypassed or
    // not, on the audio thread. Neither allocates, takes a lock nor calls the host.
    void blockStarting (int numSamples) noexcept;
    void blockDone (const juce::Array<juce::AudioProcessorParameter*>& parameters) noexcept;

    // Whether blocks still report changed values again; for tests.
    bool isWatching() const noexcept { return (state.load() & watchingBit) != 0; }

private:
    double now() const { return clock(); }

    // Whether the client may still be inside the restore that ended last.
    bool restoreMayBeUnderWay() const;

    const Report reportAgain;
    const Clock clock;

    std::mutex handlerLock;
    Steinberg::Vst::IComponentHandler* handler = nullptr; // a counted reference

    // How many loads or restores run now, and how many have begun: one may begin and end
    // within a block.
    std::atomic<int> loadsUnderWay { 0 };
    std::atomic<unsigned> loadsBegun { 0 };

    // The last restore to end, until the thread it ran on is seen again or its time is up: a
    // ticket, 0 when none waits.
    std::atomic<unsigned> restoresEnded { 0 }, restoreAwaitingProof { 0 };
    std::atomic<juce::Thread::ThreadID> restoreThread { nullptr };
    std::atomic<double> restoreEndedMs { 0.0 };

    // What runs since the last load, in one word so that a block ends it only if no load came
    // in between: whether blocks report noted changes again (a load off the message thread
    // left values with the client), whether values may be told back (a program change), and a
    // count of loads above those bits.
    static constexpr juce::uint64 watchingBit = 1, tellingBackBit = 2, oneLoad = 4;
    std::atomic<juce::uint64> state { 0 };
    std::array<std::atomic<bool>, kNumParameters> changed {};

    // Audio thread only: whether this call started with no load under way and no restore that
    // the client might still be in, whether it has samples, the loads begun by then, and how
    // many calls with samples in a row have run clear of loads; two end the watch.
    bool blockStartedClear = false, blockHasSamples = false;
    unsigned loadsBegunAtStart = 0;
    int clearBlocks = 0;

    // After a program change: the thread the host asked from, until when values reaching the
    // plug-in there may be told back, which parameters' values the load told the host (cleared
    // once one has been told back) and what it told.
    std::atomic<juce::Thread::ThreadID> hostThread { nullptr };
    std::atomic<double> tellBackUntilMs { 0.0 };
    std::array<std::atomic<bool>, kNumParameters> mayTellBack {};
    std::array<std::atomic<float>, kNumParameters> toldValue {};

    // The plug-in's own gestures open on each parameter.
    std::array<std::atomic<int>, kNumParameters> gestures {};

    JUCE_DECLARE_NON_COPYABLE (HostValueReports)
};

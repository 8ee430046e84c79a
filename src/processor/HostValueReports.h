#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>

namespace Steinberg::Vst
{
class IComponentHandler;
}

// What the host hears of the values a preset load sets, on whatever thread it runs.
//
// JUCE's VST3 client (7.0.5) passes a parameter change on to its edit controller and to the host
// only when it is made on the plug-in's message thread; from any other thread it keeps the value
// for the output parameter changes of the next process call, of any kind (a block, a bypassed
// block, a parameter flush without audio). On Linux with no editor open the plug-in's message
// thread is one JUCE runs itself, so a program change asked for on the host's own thread goes
// that way: the host goes on showing the old values (the "values changed" notice only makes it
// read the controller's, which are old too), and the next process call hands the kept values
// over, undoing whatever was set in between. JUCE is not patched; instead:
// - such a load tells the host every value itself, through the host's component handler, on
//   the thread the host changed the program from (its own UI thread), as the client does for
//   changes on its message thread; JUCE's host passes each value on to the controller as well;
// - until two blocks have run from start to end with no load or restore under way, every value
//   set by any other way than that load (the host, a state restore, a later load on the
//   message thread) is reported again at the end of each block, bypassed or not, on the audio
//   thread, so that what the process call hands over is the value now set. Two, because the
//   client ignores every report while its own state restore runs, and that ends on the host's
//   thread a moment after ours, unsynchronised with the audio thread;
// - a load the host asked for (a program change, on either thread) sends no notice of the
//   program: the host knows it, and the notice's "values changed" restart makes a host copy the
//   controller's values over values it has queued for the plug-in but not yet handed over;
// - for as long, a value that reaches the plug-in on the thread the host asked from is told
//   straight back to the host, so that a value the host hands over late (set on another of its
//   threads while the load ran) ends the same in the host and in the plug-in.
// Reporting through the handler on the host's own thread needs no wait for the plug-in's message
// thread and is over before the host's next step. Reports made from the plug-in's message thread
// instead would reach the host on a thread not its own, and JUCE's host replays those later,
// from its parameter dispatcher, over whatever it has set in between.
// A parameter flush runs none of the plug-in's code, so values the host sets after such a load
// and before any block can still be put back by a flush that comes first (see the README).
class HostValueReports
{
public:
    HostValueReports() = default;
    ~HostValueReports();

    // The handler JUCE's client gives the processor (VST3ClientExtensions); none outside a host.
    void setComponentHandler (Steinberg::FUnknown* handler);

    // Held for the whole of a preset load or a state restore, report included: while any is
    // under way, no block ends the watch (one that ended meanwhile would leave the host the
    // values the load or restore replaces).
    class LoadScope
    {
    public:
        explicit LoadScope (HostValueReports& r) noexcept : reports (r)
        {
            ++reports.loadsUnderWay;
            ++reports.loadsBegun;
        }
        ~LoadScope() { --reports.loadsUnderWay; }

        LoadScope (const LoadScope&) = delete;
        LoadScope& operator= (const LoadScope&) = delete;

    private:
        HostValueReports& reports;
    };

    // A preset load has set its values, on this thread. Off the message thread JUCE's client
    // keeps them for the next process call: they are told to the host through its handler and
    // watched. On it, the client has told the host itself. `hostAsked`: a program change.
    // True when the host needs no notice of the program: it asked for it, or heard every value
    // from the handler; false when it must be told (the caller then gives the notice).
    bool presetLoaded (const juce::Array<juce::AudioProcessorParameter*>& parameters, bool offMessageThread,
                       bool hostAsked);

    // A parameter change that is not a report made again, on any thread; `byLoad` while a load
    // or restore makes it. While a watch runs every change is noted, a load's or a restore's
    // too (one on the message thread, or a restore, keeps nothing with the client for the next
    // process call, which would otherwise hand the host an earlier load's value).
    void parameterChanged (const juce::AudioProcessorParameter& parameter, int index, float value, bool byLoad);

    // At the start and at the end of every block, bypassed or not, on the audio thread. Neither
    // allocates nor posts; for values changed since a load the end takes JUCE's parameter
    // listener locks, as the client's own automation does.
    void blockStarting() noexcept;
    void blockDone (const juce::Array<juce::AudioProcessorParameter*>& parameters) noexcept;

private:
    // A counted reference to the host's handler, taken under the lock, so that the host is
    // called with no lock held; null when there is none.
    Steinberg::Vst::IComponentHandler* acquireHandler();

    std::mutex handlerLock;
    Steinberg::Vst::IComponentHandler* handler = nullptr; // a counted reference

    // How many loads or restores run now, and how many have begun: one may begin and end
    // within a block.
    std::atomic<int> loadsUnderWay { 0 };
    std::atomic<unsigned> loadsBegun { 0 };

    // Set by a load off the message thread until the watch ends; while it is set, changes are
    // noted, and blocks report them again until it ends.
    std::atomic<bool> watching { false };
    std::array<std::atomic<bool>, kNumParameters> changed {};

    // Audio thread only: whether this block started with no load under way, the loads begun
    // by then, and how many blocks in a row have run with none; two end the watch.
    bool blockStartedClear = false;
    unsigned loadsBegunAtStart = 0;
    int clearBlocks = 0;

    // After a program change, until the watch ends: the thread the host asked from, on which
    // values that reach the plug-in are told back to the host.
    std::atomic<bool> tellingBack { false };
    std::atomic<juce::Thread::ThreadID> hostThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (HostValueReports)
};

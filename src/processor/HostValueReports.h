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

// What the host hears of the values a preset load sets away from the plug-in's message thread.
//
// JUCE's VST3 client (7.0.5) passes a parameter change on to its edit controller and to the host
// only when it is made on the plug-in's message thread; from any other thread it keeps the value
// for the output parameter changes of the next process call. On Linux with no editor open the
// plug-in's message thread is one JUCE runs itself, so a program change asked for on the host's
// own thread goes that way: the host goes on showing the old values (the "values changed" notice
// only makes it read the controller's, which are old too), and the next block hands the kept
// values over, undoing what the host set in between. JUCE is not patched; instead:
// - the load tells the host every value itself, through the host's component handler, on the
//   thread the host changed the program from (its own UI thread), as the client does for
//   changes on its message thread; JUCE's host passes each value on to the controller as well;
// - the notice is then left out: the host asked for the program, and the client would keep it
//   back for the next block too, where it would load the preset again over a restored state;
// - a value set after such a load by any other way than it (the host, a state restore) before
//   the next block is reported again at the end of that block, on the audio thread, so that what
//   the block hands over is the value now set.
// Reporting through the handler on the host's own thread needs no wait for the plug-in's message
// thread and is over before the host's next step. Reports made from the plug-in's message thread
// instead would reach the host on a thread not its own, and JUCE's host replays those later,
// from its parameter dispatcher, over whatever it has set in between.
class HostValueReports
{
public:
    HostValueReports() = default;
    ~HostValueReports();

    // The handler JUCE's client gives the processor (VST3ClientExtensions); none outside a host.
    void setComponentHandler (Steinberg::FUnknown* handler);

    // A preset load has set its values on a thread other than the message thread: the one the
    // host asked for it on (never the audio thread). Reports them to the host through its
    // handler; false when there is none (the caller then tells of the program change as before).
    bool presetLoaded (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // Every value was replaced without being kept for the next block (a state restore): after a
    // load off the message thread, all are reported again then.
    void valuesReplaced() noexcept;

    // A parameter change that is not a load's or a restore's own, on any thread.
    void parameterChanged (int index) noexcept;

    // At the end of every block, on the audio thread. It neither allocates nor posts; for values
    // changed since a load it takes JUCE's parameter listener locks, as the client's own
    // automation does.
    void blockDone (const juce::Array<juce::AudioProcessorParameter*>& parameters) noexcept;

private:
    void markAll() noexcept;

    std::mutex handlerLock;
    Steinberg::Vst::IComponentHandler* handler = nullptr; // a counted reference

    // Set by a load off the message thread until the next block's end; while it is set, changes
    // are noted so that the block reports them again.
    std::atomic<bool> watching { false };
    std::array<std::atomic<bool>, kNumParameters> changed {};

    JUCE_DECLARE_NON_COPYABLE (HostValueReports)
};

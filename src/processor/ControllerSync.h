#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class HostValueReports;

namespace Steinberg::Vst
{
class EditController;
class IComponentHandler;
}

// Brings JUCE's VST3 edit controller, and through it the host, up to date after a preset load
// made off the plug-in's message thread.
//
// There JUCE's client (7.0.5) keeps each value only for the output of the next process call: its
// controller goes on holding the old values, and a host that reads no output changes, or reads
// the controller back before its next block, never sees the program's. A direct report through
// the handler JUCE hands the processor (see HostValueReports) reaches only a host that set its
// handler before connecting the plug-in's parts, and even that host's controller stays old.
// So after such a load the controller's values are set quietly, on the SDK's parameter objects
// past JUCE's own setter, which would pass each value on to the processor (while the transport
// stands) and tell the host it as an edit of the user's (performEdit: hosts record one as an undo
// step, or as automation). Where depends on the thread the load ran on:
// - a host's own thread (a program the host picked through the controller's program parameter,
//   with no editor open): right there, before the host's call returns. The VST3 SDK has the host
//   called only on the thread it calls from, so any call to the host is made there too, once the
//   controller holds the values: when the host did not hear them through its handler (it set its
//   handler after connecting), one "values changed" restart (restartComponent with
//   kParamValuesChanged) through the handler the processor was given, else the one the controller
//   holds, as the SDK's own examples make from inside the program parameter's setter. A host that
//   heard every value from the load is asked nothing. A host that reads the controller back
//   after its call gets the program's values without either;
// - the plug-in's loading thread (a program asked on an audio thread): a job on the message
//   thread, which calls nothing of the host's. On Linux with no editor open JUCE runs that thread
//   itself, and a host's handler called from a thread it never called the plug-in from may feed
//   the host's own queues from the wrong thread. The host hears the values from the output of
//   the next process call instead.
// A load the host did not ask for, and whose values it did not hear, also moves the controller's
// program parameter to the program, quietly: the host reads it with the rest. Never after a
// program the host asked for: it sets the program parameter itself.
//
// The host sets values on its own thread meanwhile. Through the controller, while the transport
// stands, that takes two steps (JUCE's client sets the parameter object, then passes the value on
// to the processor), and a catch-up's setting of the object may land between them. So:
// - having set an object, the catch-up reads the processor's value again and sets the object anew
//   when it moved;
// - an object a catch-up set is watched until the processor's parameter next takes a value off
//   the message thread and off any audio thread: that posts a job (not from an audio thread,
//   where posting allocates), which sets the object to it.
// The host is not asked to read again afterwards: a catch-up on its thread runs inside its call,
// while a host that calls the controller from that one thread, as the SDK asks, sets nothing; and
// after a load on the loading thread the host, not asked to read, keeps showing the value it set.
// A value the host hands over in a process call (its transport running) reaches the processor on
// the audio thread, which asks nothing of JUCE's and takes no lock here (AudioThreadRole): a
// catch-up that set the object in between leaves the controller the load's value until the host
// applies that block's output parameter changes, which carry the host's value (see
// HostValueReports).
//
// Jobs in a row share one, which reads the values as they are when it runs. A job pending when
// the processor goes runs nothing.
//
// One wait: for the lock `holdListeners` hands out.
// - A catch-up holds it, on the message thread or on the host's thread of the load, while it finds
//   JUCE's client among the processor's listeners and sets the controller's values: some hundreds
//   of reads and writes of plain memory and atomics, with no call to the host, no post and no wait.
//   (Under it a catch-up also takes, for a moment, HostValueReports' handler lock to count a
//   reference to the handler; its holders hold it only for a moment too.) A catch-up on a host's
//   thread calls the host after releasing it, holding a counted reference to the handler and
//   nothing of the processor's, which may go meanwhile. JUCE's client leaves the processor's
//   listeners before its parameter objects go, so none goes while a catch-up sets it.
// - Every change of the processor's listener list waits for it, on any thread (JUCE's client
//   leaves the list first as the host terminates the controller, on the host's thread), and so
//   does detach, in the processor's destructor: at most for the settings above, which need no lock
//   of the host's, of the processor's or of JUCE's besides the momentary one, so a waiter holding
//   any of those (JUCE's MessageManagerLock, as JUCE's component goes under it) is not waited for.
//   A catch-up on a host's thread runs from inside a host call, holding nothing of the plug-in's.
class ControllerSync : private juce::AudioProcessorListener
{
public:
    ControllerSync (juce::AudioProcessor& processor, const juce::AudioProcessorListener& own, HostValueReports& reports);
    ~ControllerSync() override;

    // No job runs from now on; waits for a catch-up setting the controller's values (never for one
    // calling the host). The owner calls it first when it goes.
    void detach();

    // A load made on a host's thread (neither the message thread nor an audio thread; the host
    // called the plug-in there) has set its values: the controller is brought up to date here,
    // and the host asked here to read every value when it needs to. `toldHost`: the host heard
    // every value through its handler; `notice`: it must hear that the program changed.
    void loadedOnHostThread (bool toldHost, bool notice);

    // A load made on the plug-in's loading thread (or on the host's thread for the loading
    // thread, as an offline prepare makes it) has set its values, on a thread that may post to
    // the message thread (never an audio thread: posting allocates). The host hears them from the
    // output of the next process call; the controller is brought up to date without calling it.
    void loadedOffHostThreads (bool notice);

    // Held around every change of the processor's listener list.
    std::unique_lock<std::mutex> holdListeners();

    // For tests: `beforeControllerSet` runs in a catch-up, on its thread, between reading a
    // parameter's value (by its index) and setting the controller's. Set while no catch-up runs;
    // null for none.
    struct Seams
    {
        std::function<void (int index)> beforeControllerSet;
    };

    void setSeams (const Seams* s) noexcept { seams.store (s); }

private:
    struct Shared;

    static void post (const std::shared_ptr<Shared>& state);
    static void run (Shared& state);

    // With the lock held: the controller's values set, and the host's handler (a counted
    // reference) when it is to be asked to read them, on this host's thread, else null. Off a
    // host's thread (`onHostThread` false) it is never asked.
    Steinberg::Vst::IComponentHandler* bringUpToDate (bool onHostThread, bool askToRead, bool notice, int program);
    Steinberg::Vst::EditController* findClient() const;

    // A value the processor's parameter took, on any thread.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    const juce::AudioProcessorListener& ownListener;
    HostValueReports& reports;
    const std::shared_ptr<Shared> shared;
    std::atomic<const Seams*> seams { nullptr };

    // The objects a catch-up set, until their parameter next takes a value.
    std::array<std::atomic<bool>, kNumParameters> watched {};

    JUCE_DECLARE_NON_COPYABLE (ControllerSync)
};

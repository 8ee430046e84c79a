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
// So after such a load one job runs on the message thread. It sets the controller's values
// quietly, on the SDK's parameter objects past JUCE's own setter, which would pass each value on
// to the processor (while the transport stands) and tell the host it as an edit of the user's
// (performEdit: hosts record one as an undo step, or as automation). Then, if the host did not
// hear the values through its handler (it set its handler after connecting, or the load ran on
// the loading thread, which never calls the host), the job asks it once to read every value again
// (restartComponent with kParamValuesChanged), through the handler the processor was given, else
// the one the controller holds. A host that heard every value from the load is asked nothing.
// A load the host did not ask for, and whose values it did not hear, also moves the controller's
// program parameter to the program, quietly: the host reads it with the rest. Never after a
// program the host asked for: it set the program parameter itself.
//
// The host sets values on its own thread meanwhile. Through the controller, while the transport
// stands, that takes two steps (JUCE's client sets the parameter object, then passes the value on
// to the processor), and the job's setting of the object may land between them. So:
// - having set an object, the job reads the processor's value again and sets the object anew
//   when it moved;
// - an object the job set is watched until the processor's parameter next takes a value off the
//   message thread: that posts another job (not from an audio thread, where posting allocates),
//   which sets the object to it. If the host was asked to read every value since the job set an
//   object, it may have read what the job overwrote: a job that sets that object anew asks again.
// A value the host hands over in a process call (its transport running) reaches the processor on
// the audio thread: a job that set the object in between leaves the controller the load's value
// until the host applies that block's output parameter changes, which carry the host's value
// (see HostValueReports).
//
// Loads in a row share one job, which reads the values as they are when it runs. A job pending
// when the processor goes runs nothing.
//
// One wait: for the lock `holdListeners` hands out.
// - The job holds it, on the message thread, while it finds JUCE's client among the processor's
//   listeners and sets the controller's values: some hundreds of reads and writes of plain memory
//   and atomics, with no call to the host and no wait. (Under it the job also takes, each for a
//   moment, JUCE's message queue lock to post a follow-up job and HostValueReports' handler lock
//   to count a reference to the handler; their holders hold them only for a moment too.) It calls
//   the host after releasing it, holding a counted reference to the handler and nothing of the
//   processor's, which may go meanwhile. JUCE's client leaves the processor's listeners before
//   its parameter objects go, so none goes while the job sets it.
// - Every change of the processor's listener list waits for it, on any thread (JUCE's client
//   leaves the list first as the host terminates the controller, on the host's thread), and so
//   does detach, in the processor's destructor: at most for the job's settings above, which need
//   no lock of the host's, of the processor's or of JUCE's besides the two momentary ones. A
//   waiter holding JUCE's MessageManagerLock (JUCE's component goes under it) finds no job
//   running: the message thread is parked while the lock is held.
class ControllerSync : private juce::AudioProcessorListener
{
public:
    ControllerSync (juce::AudioProcessor& processor, const juce::AudioProcessorListener& own, HostValueReports& reports);
    ~ControllerSync() override;

    // No job runs from now on; waits for one setting the controller's values (never for one
    // calling the host). The owner calls it first when it goes.
    void detach();

    // A load made off the message thread has set its values, on a thread that may post to the
    // message thread (never an audio thread: posting allocates). `toldHost`: the host heard every
    // value through its handler; `notice`: it must hear that the program changed.
    void loadedOffMessageThread (bool toldHost, bool notice);

    // Held around every change of the processor's listener list.
    std::unique_lock<std::mutex> holdListeners();

    // For tests: `beforeControllerSet` runs in the job, on the message thread, between reading a
    // parameter's value (by its index) and setting the controller's. Set while no job runs; null
    // for none.
    struct Seams
    {
        std::function<void (int index)> beforeControllerSet;
    };

    void setSeams (const Seams* s) noexcept { seams.store (s); }

private:
    struct Shared;

    static void post (const std::shared_ptr<Shared>& state);
    static void run (Shared& state);

    // On the message thread, with the lock held: the controller's values set, and the host's
    // handler (a counted reference) when it is to be asked to read them, else null.
    Steinberg::Vst::IComponentHandler* bringUpToDate (bool askToRead, bool notice, int program);
    Steinberg::Vst::EditController* findClient() const;

    // A value the processor's parameter took, on any thread.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    const juce::AudioProcessorListener& ownListener;
    HostValueReports& reports;
    const std::shared_ptr<Shared> shared;
    std::atomic<const Seams*> seams { nullptr };

    // Under the lock: the jobs that found the client, counted; the one that last asked the host to
    // read every value, and the one that last set each parameter's object (0: none).
    juce::uint64 jobs = 0, lastAskedToRead = 0;
    std::array<juce::uint64, kNumParameters> setBy {};

    // The objects the job set, until their parameter next takes a value.
    std::array<std::atomic<bool>, kNumParameters> watched {};

    JUCE_DECLARE_NON_COPYABLE (ControllerSync)
};

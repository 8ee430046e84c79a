#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

class HostValueReports;

// Brings JUCE's VST3 edit controller, and through it the host, up to date after a preset load
// made off the plug-in's message thread.
//
// There JUCE's client (7.0.5) keeps each value only for the output of the next process call: its
// controller goes on holding the old values, and a host that reads no output changes, or reads
// the controller back before its next block, never sees the program's. A direct report through
// the handler JUCE hands the processor (see HostValueReports) reaches only a host that set its
// handler before connecting the plug-in's parts, and even that host's controller stays old.
// So after such a load one job runs on the message thread, where the client passes values on:
// - the host set its handler first and was told every value by the load: the controller takes
//   each value it does not hold already, quietly (the host heard them once; a second round of
//   edits would reach it from a thread not its own, which JUCE's host replays later over values
//   set in between);
// - the host set its handler first and was not told (a load on the loading thread): the same,
//   then the host is asked to read every value again, the controller holding them by then;
// - the client got no handler (the host set it after connecting): the client is told every
//   value, so that its controller takes it and tells the host through whatever handler it holds
//   now. Only the client: the processor's own listener (the modified flag) has the values already,
//   and the parameters are not set again, so nothing is told back and the echo link sees nothing.
// A load the host did not ask for, and whose values it did not hear through its handler, then
// tells the client that the program changed: its program parameter takes the program, and the
// host hears it and is asked to read every value again, the controller holding them by then.
// Never after a program the host asked for: it set the program parameter itself, and the client's
// comparison of that parameter with the current program, made while the host may be changing the
// program again on its own thread, could ask for the older program once more.
//
// Loads in a row share one job, which reads the values as they are when it runs (so a value the
// host set after the load is what it tells). A job pending when the processor goes runs nothing;
// one running is waited for. The job walks the processor's listeners holding the lock that every
// change of that list takes, so JUCE's client cannot be removed (its first step when the host
// terminates the controller) while the job uses it.
class ControllerSync
{
public:
    ControllerSync (juce::AudioProcessor& processor, const juce::AudioProcessorListener& own, HostValueReports& reports);
    ~ControllerSync();

    // No job runs from now on; waits for one running. The owner calls it first when it goes.
    void detach();

    // A load made off the message thread has set its values, on a thread that may post to the
    // message thread (never an audio thread: posting allocates). `toldHost`: the host heard every
    // value through its handler; `notice`: it must hear that the program changed.
    void loadedOffMessageThread (bool toldHost, bool notice);

    // Held around every change of the processor's listener list.
    std::unique_lock<std::mutex> holdListeners();

private:
    struct Shared;

    // On the message thread, with the lock held.
    void bringUpToDate (bool untold, bool notice);

    juce::AudioProcessor& processor;
    const juce::AudioProcessorListener& ownListener;
    HostValueReports& reports;
    const std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE (ControllerSync)
};

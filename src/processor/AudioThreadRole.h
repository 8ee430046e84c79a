#pragma once

// Which threads count as the host's audio threads, judged at each call from what the thread is
// now and what it has done. There nothing may read a file, build, allocate, wait for another
// thread or call the host; a host may still ask for other things there (Ardour turns a MIDI
// program change into a program change made on its processing thread, just before the process
// call), and those requests go elsewhere (see PresetLoads).
//
// A thread counts when it
// - is scheduled in real time (SCHED_FIFO, SCHED_RR or SCHED_DEADLINE): hosts on Linux make their
//   audio threads so where they can, and such a thread counts from its first call, before it has
//   run any block (a host may start new audio threads after an engine restart, or run an
//   instance on whichever of its threads is free); no host runs its UI so, nor does JUCE its
//   message thread, or
// - is not the plug-in's message thread and has processed samples for any instance of the
//   plug-in (a host without real-time threads, as Ardour's dummy backend).
// The message thread never counts, whatever it processed before: on Linux JUCE's client makes the
// host's UI thread the plug-in's message thread once the host's run loop drives it, and a
// parameter flush (a process call without samples, which hosts may send from their UI thread)
// does not make a thread an audio thread.
namespace AudioThreadRole
{
// At the start of every process call that reaches the plug-in, bypassed or not.
void processCallStarting (int numSamples) noexcept;

// Whether the calling thread is the plug-in's message thread, the one place the plug-in judges
// it: JUCE's answer, which takes JUCE's lock on the message thread's ID, so never on the asking
// path of an audio thread (see isAudioThread). Without a message manager no thread is.
bool isMessageThread() noexcept;

// Notes whether the calling thread is the message thread (see isAudioThread): called by the
// host's calls that come before any processing (making the processor, preparing it) and where a
// thread becomes the message thread (JUCE's client makes the host's UI thread the message thread
// as it attaches the editor, before making it there).
void noteThread() noexcept;

// Whether a message manager exists and the calling thread is not its thread: there JUCE's
// client keeps a parameter change for the next process call instead of passing it on.
bool isOffMessageThread() noexcept;

// Whether the calling thread counts as an audio thread now. Takes no lock: one system call reads
// the thread's scheduling policy. Whether a thread that has processed samples is the message
// thread is what JUCE's own test last found on it (see noteThread; a thread never tested is not):
// JUCE's ID is never read without JUCE's lock, and never on the asking path.
bool isAudioThread() noexcept;

// Whether the calling thread runs process calls of the plug-in: an audio thread, or any thread
// that has made one, a flush included. Nothing calls the host from such a thread, which may be
// inside a process call (JUCE's client applies a call's parameter changes before the plug-in
// sees the call).
bool runsProcessCalls() noexcept;
} // namespace AudioThreadRole

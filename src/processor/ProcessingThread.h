#pragma once

// The threads that run the plug-in's process calls. A host may ask for other things on such a
// thread too: Ardour turns a MIDI program change into a program change made on its processing
// thread, just before the process call. There nothing may read a file, build, allocate, wait for
// another thread or call the host, so such requests go elsewhere (see DeferredLoader).
//
// Kept per thread, for every instance in the process: a host may process one instance on any
// of its processing threads from one cycle to the next. The plug-in's message thread never
// counts, even when it processes too (a test, an offline tool): what is asked there is done
// there, as before.
namespace ProcessingThread
{
// Called at the start of every process call that reaches the plug-in. The first call on a
// thread also asks whether it is the message thread (a lock JUCE holds only to read a word);
// later calls only read what it found.
void markCurrent() noexcept;

// Whether the calling thread has run a process call of the plug-in and is not the message
// thread. Takes no lock.
bool isCurrent() noexcept;
} // namespace ProcessingThread

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells a processor's own listeners that a parameter holds a value, as the second half of
// juce::AudioProcessorParameter::sendValueChangedMessageToListeners does, but without the
// parameter's listener lock and without the parameter's own listeners.
//
// For the audio thread. JUCE's plug-in clients listen on the processor; on a thread other than
// the message thread the VST3 client only keeps the value, lock-free, for the output of the
// current process call. The parameter's listener lock, though, is held by JUCE's client on its
// message thread for as long as the host takes over each value the client tells it (and by any
// thread that changes the parameter, for as long as its listeners run), so taking it would make
// the audio thread wait for the host. The processor's list is walked unlocked, as JUCE itself
// walks it for every parameter change on any thread.
namespace ProcessorListenerCalls
{
void parameterChanged (juce::AudioProcessor& processor, const juce::AudioProcessorListener* except, int index,
                       float value);

// The processor's listeners as they stand, read unlocked: the caller keeps them from changing
// (see OrvaneAudioProcessor's addListener and removeListener).
const juce::Array<juce::AudioProcessorListener*>& listenersOf (const juce::AudioProcessor& processor) noexcept;
}

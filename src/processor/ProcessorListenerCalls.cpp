#include "ProcessorListenerCalls.h"

namespace
{
// JUCE keeps the processor's listener list private and offers no lock-free way to reach it. An
// explicit instantiation may name a private member (access is not checked there), and the
// friend it defines hands that member out; a JUCE without the member fails to compile here.
using ListenerMember = juce::Array<juce::AudioProcessorListener*> juce::AudioProcessor::*;

ListenerMember listenerListMember() noexcept;

template <ListenerMember member>
struct ListenerListAccess
{
    friend ListenerMember listenerListMember() noexcept { return member; }
};

template struct ListenerListAccess<&juce::AudioProcessor::listeners>;
} // namespace

void ProcessorListenerCalls::parameterChanged (juce::AudioProcessor& processor, const juce::AudioProcessorListener* except,
                                               int index, float value)
{
    const auto& listeners = listenersOf (processor);

    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i]; listener != nullptr && listener != except)
            listener->audioProcessorParameterChanged (&processor, index, value);
}

const juce::Array<juce::AudioProcessorListener*>& ProcessorListenerCalls::listenersOf (const juce::AudioProcessor& processor) noexcept
{
    return processor.*listenerListMember();
}

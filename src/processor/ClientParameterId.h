#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The ID JUCE's VST3 client (7.0.5) gives a parameter with its default settings: the hash of the
// parameter's ID, with the top bit clear (for Studio One).
inline juce::uint32 clientParameterId (const juce::AudioProcessorParameter& parameter)
{
    auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    const auto id = withId != nullptr ? withId->paramID : juce::String (parameter.getParameterIndex());
    return static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu;
}

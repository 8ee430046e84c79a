#pragma once

#include "support/HostedPlugin.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <vector>

// What a host shows of the hosted plug-in's parameters against what the plug-in really holds.
// `reference` is a processor of our own, for its parameters' ranges.

// Every parameter's normalised value as a state of the plug-in's holds it (NaN when missing).
inline std::vector<float> storedValues (const juce::ValueTree& state, OrvaneAudioProcessor& reference)
{
    std::vector<float> values;

    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto stored = state.getChildWithProperty ("id", juce::String (parameterTable()[(size_t) i].id));
        values.push_back (stored.isValid() ? reference.getParameterCache().getParameter (i)->convertTo0to1 ((float) stored["value"])
                                           : std::numeric_limits<float>::quiet_NaN());
    }

    return values;
}

// Every parameter's normalised value as the plug-in's state holds it (NaN when missing).
inline std::vector<float> pluginValues (juce::AudioPluginInstance& plugin, OrvaneAudioProcessor& reference)
{
    return storedValues (hostedPluginState (plugin), reference);
}

// The parameters of the table whose values differ between two lists (by index, normalised),
// as "name: a<separator>b", joined by ", "; empty when they agree. Only the indices given in
// `only` when it is not empty. Names from `plugin`, hosted or a processor of our own.
inline juce::String differingValues (juce::AudioProcessor& plugin, const std::vector<float>& a,
                                     const std::vector<float>& b, const juce::String& separator,
                                     const juce::Array<int>& only = {})
{
    juce::StringArray wrong;

    for (int i = 0; i < kNumParameters; ++i)
        if ((only.isEmpty() || only.contains (i)) && ! (std::abs (a[(size_t) i] - b[(size_t) i]) <= 1.0e-4f))
            wrong.add (plugin.getParameters()[i]->getName (64) + ": " + juce::String (a[(size_t) i]) + separator
                       + juce::String (b[(size_t) i]));

    return wrong.joinIntoString (", ");
}

// The parameters whose value the host shows differs from the plug-in's, as "name: host / plug-in";
// empty when the host's view is right. The host's values are read first, as reading the
// plug-in's state through the host hands the host's pending values over.
inline juce::String hostViewMismatches (juce::AudioPluginInstance& plugin, OrvaneAudioProcessor& reference)
{
    std::vector<float> shown;

    for (int i = 0; i < kNumParameters; ++i)
        shown.push_back (plugin.getParameters()[i]->getValue());

    return differingValues (plugin, shown, pluginValues (plugin, reference), " / ");
}

// Runs the message loop, as a host's message thread does, until the host shows every value the
// plug-in holds; the mismatches left when the time is up (a minute), else empty.
inline juce::String waitForHostView (juce::AudioPluginInstance& plugin, OrvaneAudioProcessor& reference)
{
    juce::String wrong;
    waiting::pumpUntil ([&] { return (wrong = hostViewMismatches (plugin, reference)).isEmpty(); });
    return wrong;
}

// The index in the host's list of the parameter with that name, or -1.
inline int parameterIndexNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    auto* parameter = parameterNamed (plugin, name);
    return parameter != nullptr ? parameter->getParameterIndex() : -1;
}

#pragma once

#include "engine/ModulatorAnalyzer.h"
#include "engine/SynthEngine.h"
#include "processor/OrvaneAudioProcessor.h"

// A play head with fixed values, or none at all.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;

    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// The index of the program a host lists under `name`, or -1.
inline int programNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i) == name)
            return i;

    return -1;
}

// Sets a parameter by ID to a real value, as a host or the editor would.
inline void setRealValue (OrvaneAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Gives the processor its own saved state with another effect chain, as a host restoring a
// project would.
inline void restoreFxChain (OrvaneAudioProcessor& p, const juce::String& chain)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    xml->setAttribute ("fxChain", chain);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Told of a value as a parameter takes it, on the setting thread.
class ParameterSetObserver
{
public:
    virtual ~ParameterSetObserver() = default;
    virtual void parameterSet (juce::RangedAudioParameter& parameter, float normalisedValue) = 0;
};

// The plug-in's parameters say when a value is set from inside setValue: before JUCE tells the
// parameter's listeners, and so before it takes their lock. JUCE's VST3 client applies the
// host's automation on the audio thread through that same lock, so nothing that may wait for
// the host can run under it; what has to reach the host as a value is set runs from here.
class ObservedParameter
{
public:
    virtual ~ObservedParameter() = default;
    void setObserver (ParameterSetObserver* o) noexcept { observer.store (o); }

protected:
    void valueWasSet (juce::RangedAudioParameter& self)
    {
        if (auto* o = observer.load())
            o->parameterSet (self, self.getValue());
    }

private:
    std::atomic<ParameterSetObserver*> observer { nullptr };
};

class ObservedFloatParameter final : public juce::AudioParameterFloat,
                                     public ObservedParameter
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void valueChanged (float) override { valueWasSet (*this); }
};

class ObservedIntParameter final : public juce::AudioParameterInt,
                                   public ObservedParameter
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

private:
    void valueChanged (int) override { valueWasSet (*this); }
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class FxRack;

// What the editor's rack strip and effect displays may ask of the processor.
class FxRackHost
{
public:
    virtual ~FxRackHost() = default;

    virtual FxRack& getRack() = 0;
    // The chain's type names in order, read safely against a concurrent rebuild: walking
    // getRack() unguarded can meet modules a state restore is deleting.
    virtual juce::StringArray getFxChainNames() const = 0;
    virtual void addModule (const juce::String& name) = 0;
    virtual void removeModule (int index) = 0;
    virtual void moveModule (int from, int to) = 0;
    // Named apart from juce::AudioProcessor's own getParameter (int) and getSampleRate(),
    // which the processor also inherits.
    virtual juce::RangedAudioParameter* getRackParameter (int index) = 0;
    virtual double getRackSampleRate() = 0;
    virtual bool getCompressorMeter (float& levelDb, float& gainDb) = 0;
    virtual bool getLimiterMeter (float& peakLeft, float& peakRight, float& overshoot, float& reductionDb) = 0;
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SharedPresets;

namespace orv
{
// How the editor, the preset menu and the preset browser reach presets without knowing
// the processor.
class PresetHost
{
public:
    // The preset format this plug-in writes as "__FORMAT_VERSION__".
    static constexpr int formatVersion = 1;

    virtual ~PresetHost() = default;

    virtual const SharedPresets& getPresetStore() const = 0;
    virtual SharedPresets& getPresetStore() = 0;
    virtual const juce::Array<juce::AudioProcessorParameter*>& getParameters() const = 0;
    virtual bool loadPreset (int bankIndex, int presetIndex) = 0;
    virtual int ensureDefaultUserBank (juce::String& error) = 0;
    virtual int ensureUserBank (const juce::String& name, juce::String& error) = 0;
    virtual int getPresetFormatVersion() const = 0;
    virtual void markCurrentPreset (int bankIndex, int presetIndex) = 0;
    virtual void setCurrentPresetByName (const juce::String& bankName, const juce::String& presetName) = 0;
    virtual int getCurrentBankIndex() = 0;
    virtual int getCurrentPresetIndex() = 0;
    virtual juce::String getCurrentBankName() const = 0;
    virtual juce::String getCurrentPresetName() const = 0;
    virtual void captureExtraState (juce::StringPairArray& pairs) const = 0;
    virtual juce::String getFxChainString() const = 0;

    // Makes changes the host still owes its parameters (a linked value copied later on another
    // thread), so that what is captured is what plays. capturePresetValues calls it first.
    virtual void flushPendingParameterChanges() const {}

    // Loads the next (+1) or previous (-1) preset of the store, wrapping around; with no
    // current preset, the first (+1) or the last (-1). False when the store has no preset or
    // the load fails.
    bool stepPreset (int delta);

    // What saving a preset stores as its "params": every parameter's real value as text under
    // its ID ("MpeEnable" included), the current analyzer, voice and sequence names, the chain
    // string and the format version.
    juce::StringPairArray capturePresetValues() const;
};
} // namespace orv

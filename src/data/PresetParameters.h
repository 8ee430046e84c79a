#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The parameter half of a preset: every parameter's real value as text under its ID.

// The values a preset stores for these parameters: each ranged parameter's real value,
// snapped to its range, as text (at most six significant digits) under its parameter ID.
juce::StringPairArray capturePresetParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters);

// A stored value read as a number: a text as a decimal number (0 when it is none), a number as
// it is. Nothing for a value that is not finite ("nan", "inf"), which a preset then lacks.
std::optional<float> presetNumber (const juce::var& value);

// The normalised value applyPresetParameters gives each ranged parameter not excluded, in
// the parameters' order.
std::vector<std::pair<juce::RangedAudioParameter*, float>>
    presetParameterValues (const juce::var& params, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                           const std::function<bool (const juce::String&)>& isExcluded);

// Sets every ranged parameter not excluded to the preset's value for its ID (snapped to the
// parameter's range), or to its default when the preset has no usable value for it, telling
// the host of each change. A preset saved before a parameter existed gives it its default.
void applyPresetParameters (const juce::var& params, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                            const std::function<bool (const juce::String&)>& isExcluded);

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the effect displays read and write: parameters in their real ranges.

// The normalised value clamped to 0..1, converted to the range and snapped to a legal value;
// 0 for a missing parameter.
float realParameterValue (const juce::RangedAudioParameter* parameter);

// Sets a real value as a control would: clamped to the range, snapped, host notified.
// Nothing for a missing parameter or a value that is not a number.
void setRealParameterValue (juce::RangedAudioParameter* parameter, float value);

/*
 * Converts between parameter values and a preset's stored values. capturePresetParameters writes
 * each ranged parameter's real value as text under its ID. presetParameterValues reads a preset
 * object back: it turns each stored value into a number with presetNumber, then into a normalised
 * value through the parameter's range, or uses the parameter's default when the value is absent or
 * unusable. applyPresetParameters passes those values on to the parameters.
 */
#include "PresetParameters.h"

#include "NumericText.h"

#include <cmath>
#include <limits>

juce::StringPairArray capturePresetParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringPairArray values;

    for (auto* p : parameters)
    {
        // Parameters without a range are skipped, both when capturing and when applying.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& range = ranged->getNormalisableRange();
            // The normalised value is clamped to 0..1, mapped into the range and snapped. For a
            // range of 0 to 10 with interval 1, 0.37 becomes 3.7 and then 4.
            const auto real = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue())));
            values.set (ranged->getParameterID(), juce::String (real));
        }
    }

    return values;
}

std::optional<float> presetNumber (const juce::var& value)
{
    // A text is read as String::getDoubleValue reads it (0 for a text that is no number, NaN
    // for "nan", infinity for "inf"), its exponent screened first.
    const auto number = numberFromVar (value);

    if (! std::isfinite (number))
        return std::nullopt;

    // A finite number beyond single precision is the range's end, not infinity.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, number);
}

std::vector<std::pair<juce::RangedAudioParameter*, float>>
    presetParameterValues (const juce::var& params, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                           const std::function<bool (const juce::String&)>& isExcluded)
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    // This is null when params holds no object, and then every parameter falls back to its
    // default.
    auto* object = params.getDynamicObject();

    for (auto* p : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();

        if (isExcluded != nullptr && isExcluded (id))
            continue;

        std::optional<float> stored;

        if (object != nullptr && object->hasProperty (id))
            stored = presetNumber (object->getProperty (id));

        const auto& range = ranged->getNormalisableRange();
        // Snapping also clamps into the range, so 15 stored for a 0 to 10 range becomes 10 and
        // then 1.0.
        values.emplace_back (ranged, stored.has_value() ? range.convertTo0to1 (range.snapToLegalValue (*stored))
                                                        : ranged->getDefaultValue());
    }

    return values;
}

void applyPresetParameters (const juce::var& params, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                            const std::function<bool (const juce::String&)>& isExcluded)
{
    for (const auto& [parameter, value] : presetParameterValues (params, parameters, isExcluded))
        parameter->setValueNotifyingHost (value);
}

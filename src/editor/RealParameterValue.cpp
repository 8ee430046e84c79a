/*
 * Converts a parameter between its normalised 0..1 value and its real range in both directions,
 * snapping to a legal value each way.
 */
#include "RealParameterValue.h"

#include <cmath>

float realParameterValue (const juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
}

void setRealParameterValue (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr || std::isnan (value))
        return;

    const auto& range = parameter->getNormalisableRange();
    // Clamping comes before snapping, so out-of-range input lands on the nearest end: 150 on a
    // 0..100 range is stored as normalised 1.
    const auto legal = range.snapToLegalValue (juce::jlimit (range.start, range.end, value));
    parameter->setValueNotifyingHost (range.convertTo0to1 (legal));
}

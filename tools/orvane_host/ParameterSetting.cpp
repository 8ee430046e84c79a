/*
 * Checks each --set text against the plug-in's parameter table before anything loads. The text is
 * split at "=", the ID is resolved to a table index, and the value's range and whether it must be
 * whole are read from that entry's definition. parameterDisplayName returns the name the host
 * compares, at that same index, to confirm the plug-in's parameter order.
 */
#include "ParameterSetting.h"

#include "HostOptions.h"
#include "processor/ParameterTable.h"

#include <cmath>

namespace
{
// A parameter's bounds, and whether only whole numbers are allowed.
struct Range
{
    float minimum, maximum;
    bool whole;
};

// A table entry holds either an instrument definition or an effect definition. When the first is
// null, the second is used.
Range rangeOf (const ParameterTableEntry& entry)
{
    if (entry.definition != nullptr)
        return { entry.definition->minimum, entry.definition->maximum, entry.definition->kind == ParameterDefinition::integer };

    return { entry.fxDefinition->minimum, entry.fxDefinition->maximum, entry.fxDefinition->kind == FxParameterDefinition::integer };
}

// Suggests the IDs that match ignoring case or that contain the given text; for example, "gain"
// suggests OutputGain. An empty ID gets no suggestions, since every ID would contain it.
juce::String unknownIdMessage (const juce::String& id)
{
    auto message = "No parameter with the ID \"" + id + "\"";
    juce::StringArray near;

    for (auto& entry : parameterTable())
        if (id.isNotEmpty() && (id.equalsIgnoreCase (entry.id) || juce::String (entry.id).containsIgnoreCase (id)))
            near.add (entry.id);

    if (! near.isEmpty())
        message << "; did you mean " << near.joinIntoString (", ") << "?";

    return message + " (IDs are case-sensitive, such as VocAtt, OutputGain, ReverbWetDry)";
}
} // namespace

// An index outside the table gives an empty name.
juce::String parameterDisplayName (int index)
{
    if (index < 0 || index >= kNumParameters)
        return {};

    auto& entry = parameterTable()[(size_t) index];
    return entry.definition != nullptr ? entry.definition->name : entry.fxDefinition->name;
}

bool parseParameterSetting (const juce::String& text, ParameterSetting& setting, juce::String& error)
{
    if (! text.contains ("="))
    {
        error = "--set takes ID=VALUE, not \"" + text + "\"";
        return false;
    }

    // The text is split at the first "=" and both sides are trimmed, so "OutputGain = 0.5" works,
    // while in "A=B=1" the value "B=1" fails as a number.
    setting.id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();
    setting.index = parameterIndexForId (setting.id);

    if (setting.index < 0)
    {
        error = unknownIdMessage (setting.id);
        return false;
    }

    const auto range = rangeOf (parameterTable()[(size_t) setting.index]);

    // Compared as the single-precision values the plug-in holds, so "0.2" is inside a range
    // that starts at 0.2.
    const bool isNumber = parseNumber (valueText, setting.value);
    const auto value = (float) setting.value;

    // The negated range test also rejects NaN. A whole-number parameter rejects 2.5.
    if (! isNumber || ! (value >= range.minimum && value <= range.maximum) || (range.whole && value != std::floor (value)))
    {
        error = setting.id + " takes " + (range.whole ? "a whole number" : "a number") + " from "
              + juce::String (range.minimum) + " to " + juce::String (range.maximum) + ", not \"" + valueText + "\"";
        return false;
    }

    return true;
}

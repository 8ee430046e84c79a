/*
 * Builds and reads the var dictionaries that preset and folder rows hand to a drag. Both makers
 * share one helper that sets the type, the bank and one key specific to the kind. parse checks
 * that shape and leaves the caller's result untouched on any failure.
 */
#include "browser/PresetDragDescription.h"

namespace
{
juce::var makeDescription (const char* type, int bankIndex, const char* key, const juce::var& value)
{
    // The returned var holds a reference to the new object, so it owns it from here on.
    auto* object = new juce::DynamicObject();
    object->setProperty ("type", type);
    object->setProperty ("bank", bankIndex);
    object->setProperty (key, value);
    return juce::var (object);
}
} // namespace

juce::var PresetDragDescription::makeFolder (int bankIndex, const juce::String& folderPath)
{
    return makeDescription ("folder", bankIndex, "path", folderPath);
}

juce::var PresetDragDescription::makePreset (int bankIndex, int presetIndex)
{
    return makeDescription ("preset", bankIndex, "preset", presetIndex);
}

bool PresetDragDescription::parse (const juce::var& description, PresetDragDescription& result)
{
    auto* object = description.getDynamicObject();

    if (object == nullptr)
        return false;

    const auto type = object->getProperty ("type").toString();
    const auto bankValue = object->getProperty ("bank");

    // The bank must be stored as an integer; a bank given as a string or a double is refused.
    if ((type != "preset" && type != "folder") || ! (bankValue.isInt() || bankValue.isInt64()))
        return false;

    PresetDragDescription parsed;
    parsed.isFolder = type == "folder";
    parsed.bank = (int) bankValue;

    if (parsed.isFolder)
    {
        parsed.path = object->getProperty ("path").toString();

        if (parsed.bank < 0 || parsed.path.isEmpty())
            return false;
    }
    else
    {
        const auto presetValue = object->getProperty ("preset");

        if (! (presetValue.isInt() || presetValue.isInt64()))
            return false;

        parsed.preset = (int) presetValue;

        if (parsed.bank < 0 || parsed.preset < 0)
            return false;
    }

    // Filled into a local first, so a failed check never leaves the caller's result half-written.
    result = parsed;
    return true;
}

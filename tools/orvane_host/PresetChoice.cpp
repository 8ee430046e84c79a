/*
 * Maps the plug-in's program names, "Bank / Preset", to command-line paths, "Bank/Preset", and
 * finds the program that a command-line name picks. Matching is tried from strictest to loosest: a
 * full path or the exact program name, then the preset name without its bank, then that name's
 * last part. A name that fits no program gets up to eight suggestions. Programs without the
 * separator are never matched.
 */
#include "PresetChoice.h"

namespace
{
// The spaces keep the bank separator apart from the plain "/" found inside preset names.
const char* const bankSeparator = " / ";

// A name without the separator gives an empty preset name.
juce::String presetNameOfProgram (const juce::String& programName)
{
    return programName.fromFirstOccurrenceOf (bankSeparator, false, false);
}
} // namespace

// Only the first separator is replaced, so "Factory / Leads/Talkbox" becomes
// "Factory/Leads/Talkbox".
juce::String presetPathOfProgram (const juce::String& programName)
{
    if (! programName.contains (bankSeparator))
        return programName;

    return programName.upToFirstOccurrenceOf (bankSeparator, false, false) + "/" + presetNameOfProgram (programName);
}

int findPresetProgram (const juce::StringArray& programNames, const juce::String& wanted, juce::String& error)
{
    // A full path, or the program's own name as a host shows it, names one program.
    for (int i = 0; i < programNames.size(); ++i)
        if (programNames[i].contains (bankSeparator) && (presetPathOfProgram (programNames[i]) == wanted || programNames[i] == wanted))
            return i;

    // Then the preset's name without its bank ("Leads/Talkbox"), then its last part alone
    // ("Talkbox"): each must name one preset.
    for (const bool lastPartOnly : { false, true })
    {
        juce::StringArray holders;
        int found = -1;

        for (int i = 0; i < programNames.size(); ++i)
        {
            const auto preset = presetNameOfProgram (programNames[i]);

            if (programNames[i].contains (bankSeparator)
                && (lastPartOnly ? preset.fromLastOccurrenceOf ("/", false, false) : preset) == wanted)
            {
                holders.add (presetPathOfProgram (programNames[i]));
                found = i;
            }
        }

        // found is the last match, which is the right one only when exactly one program matched.
        if (holders.size() == 1)
            return found;

        if (holders.size() > 1)
        {
            error = "More than one preset is named \"" + wanted + "\": " + holders.joinIntoString (", ")
                  + "; give it as \"Bank/Name\"";
            return -1;
        }
    }

    juce::StringArray near;

    // Suggestions are paths that contain the trimmed name, ignoring case, and stop at eight.
    for (const auto& name : programNames)
        if (wanted.trim().isNotEmpty() && name.contains (bankSeparator)
            && presetPathOfProgram (name).containsIgnoreCase (wanted.trim()) && near.size() < 8)
            near.add (presetPathOfProgram (name));

    error = "No preset named \"" + wanted + "\"";

    if (! near.isEmpty())
        error << "; did you mean " << near.joinIntoString (", ") << "?";
    else
        error << "; --list-presets lists them";

    return -1;
}

/*
 * Turns the processor's stored names into the short texts the selectors show, with a placeholder
 * when a name is empty.
 */
#include "SelectorTexts.h"

namespace orv
{
namespace
{
juce::String orNone (const juce::String& text)
{
    return text.isEmpty() ? juce::String ("(none)") : text;
}
} // namespace

juce::String lastPathSegment (const juce::String& name)
{
    // A name with no "/" comes back whole.
    return name.fromLastOccurrenceOf ("/", false, false);
}

juce::String shownAnalyzerName (const juce::String& analyzer)
{
    return orNone (analyzer);
}

juce::String shownVoiceName (const juce::String& analyzer, const juce::String& voice)
{
    const auto prefix = analyzer + "/";
    // The prefix is removed only for a non-empty analyzer: with analyzer "Bass", "Bass/Lead" shows
    // as "Lead", and a bare "Bass/" leaves an empty name that shows "(none)".
    return orNone (analyzer.isNotEmpty() && voice.startsWith (prefix) ? voice.substring (prefix.length()) : voice);
}

juce::String shownSequenceName (const juce::String& sequence)
{
    return orNone (lastPathSegment (sequence));
}

juce::String shownPresetName (const juce::String& preset, bool modified)
{
    if (preset.isEmpty())
        return "(no preset)";

    return lastPathSegment (preset) + (modified ? " *" : "");
}
} // namespace orv

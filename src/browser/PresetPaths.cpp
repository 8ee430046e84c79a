/*
 * String helpers for "/"-separated preset and folder paths inside one bank.
 */
#include "browser/PresetPaths.h"

namespace orv
{
juce::String leafName (const juce::String& path)
{
    // With no slash, lastIndexOfChar gives -1, so the substring starts at 0: "a/b/c" gives "c",
    // and "c" gives "c".
    return path.substring (path.lastIndexOfChar ('/') + 1);
}

juce::String parentPath (const juce::String& path)
{
    const int slash = path.lastIndexOfChar ('/');
    return slash < 0 ? juce::String() : path.substring (0, slash);
}

juce::String childPath (const juce::String& parent, const juce::String& segment)
{
    return parent.isEmpty() ? segment : parent + "/" + segment;
}

juce::String normalisePresetPath (const juce::String& typed)
{
    juce::StringArray pieces;

    // Blank pieces are dropped and the rest trimmed, so " A / /B/" becomes "A/B", and "/ /"
    // becomes empty.
    for (const auto& piece : juce::StringArray::fromTokens (typed, "/", {}))
        if (piece.trim().isNotEmpty())
            pieces.add (piece.trim());

    return pieces.joinIntoString ("/");
}
} // namespace orv

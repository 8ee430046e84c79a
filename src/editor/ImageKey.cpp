/*
 * Packs a strip index and a frame index into two printable characters and recovers them by
 * subtracting the first character.
 */
#include "ImageKey.h"

namespace
{
constexpr juce::juce_wchar firstKeyChar = '!', lastKeyChar = '~';
}

juce::String encodeImageKey (int strip, int frame)
{
    // Values are clamped to 0..93, so -1 encodes as "!" and 200 as "~", and decoding returns the
    // clamped value.
    const auto encode = [] (int n) { return (juce::juce_wchar) (firstKeyChar + juce::jlimit (0, (int) (lastKeyChar - firstKeyChar), n)); };
    return juce::String::charToString (encode (strip)) + juce::String::charToString (encode (frame));
}

bool decodeImageKey (const juce::String& key, int& strip, int& frame)
{
    if (key.length() < 2)
        return false;

    const auto first = key[0], second = key[1];

    if (first < firstKeyChar || first > lastKeyChar || second < firstKeyChar || second > lastKeyChar)
        return false;

    strip = (int) (first - firstKeyChar);
    frame = (int) (second - firstKeyChar);
    return true;
}

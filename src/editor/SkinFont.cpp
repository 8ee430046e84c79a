#include "SkinFont.h"

#include "ImageTable.h"

juce::Font customFontOptions()
{
    const auto& typeface = sharedTypeface();
    return typeface != nullptr ? juce::Font (typeface) : juce::Font();
}

juce::Font makeSkinFont (float height)
{
    if (sharedTypeface() != nullptr)
        return customFontOptions().withHeight (height);

    return juce::Font (height);
}

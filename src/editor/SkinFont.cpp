/*
 * Builds the skin typeface from font bytes only after the platform's font reader accepts them, and
 * hands out fonts in that typeface, or JUCE's default font when there is none.
 */
#include "SkinFont.h"

#include "ImageTable.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace
{
bool fontReaderTakes (const juce::MemoryBlock& fontData)
{
   #if JUCE_LINUX || JUCE_BSD
    // JUCE hands the bytes to FreeType and uses the face it gets without checking it, nor that
    // it has a character map: ask FreeType first.
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    // The bytes are opened as face 0 in a private FreeType library and must offer at least one
    // character map. The face and the library are both released before returning, whatever the
    // outcome.
    FT_Face face = nullptr;
    const bool opens = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontData.getData()),
                                           (FT_Long) fontData.getSize(), 0, &face) == 0
                    && face != nullptr && face->num_charmaps > 0;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return opens;
   #else
    // On other platforms the only requirement is that the bytes are not empty.
    return ! fontData.isEmpty();
   #endif
}
} // namespace

juce::Typeface::Ptr typefaceFromFontData (const juce::MemoryBlock& fontData)
{
    if (fontData.isEmpty() || ! fontReaderTakes (fontData))
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
}

juce::Font customFontOptions()
{
    const auto& typeface = sharedTypeface();
    // A null shared typeface gives a default-constructed Font.
    return typeface != nullptr ? juce::Font (typeface) : juce::Font();
}

juce::Font makeSkinFont (float height)
{
    if (sharedTypeface() != nullptr)
        return customFontOptions().withHeight (height);

    return juce::Font (height);
}

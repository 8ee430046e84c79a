/*
 * Keeps the process-wide skin in function-local statics: the image table, the typeface and the
 * count of open editors. loadSharedSkin sizes the table from the configuration, lets the
 * configuration's loader fill in the images and frame counts, and then derives each frame's size
 * from its image.
 */
#include "ImageTable.h"

#include "ImageKey.h"
#include "LayoutConfig.h"
#include "SkinFont.h"
#include "SkinImages.h"
#include "data/ResourceFile.h"

ImageTable& imageTable()
{
    static ImageTable table;
    return table;
}

juce::Typeface::Ptr& sharedTypeface()
{
    static juce::Typeface::Ptr typeface;
    return typeface;
}

int& openEditorCount()
{
    static int count = 0;
    return count;
}

bool loadSharedSkin (const juce::File& path, const LayoutConfig& config, juce::String& error)
{
    ResourceFile file;

    if (! file.open (path.getFullPathName(), error))
        return false;

    auto& table = imageTable();
    // assign replaces every existing strip, so nothing from a previous skin survives a reload.
    table.assign ((size_t) juce::jmax (0, config.imageCount), FilmStrip());

    if (config.loadImages != nullptr)
        config.loadImages (file);

    for (auto& strip : table)
    {
        strip.frameCount = juce::jmax (1, strip.frameCount);
        strip.frameWidth = strip.image.isValid() ? strip.image.getWidth() : 0;
        // Frame height is found by integer division. A 100 px image with 3 frames gives 33 px
        // frames, and the last row is never drawn.
        strip.frameHeight = strip.image.isValid() ? strip.image.getHeight() / strip.frameCount : 0;
    }

    if (auto typeface = typefaceFromFontData (file.readEntry (config.fontEntry != nullptr ? config.fontEntry : "")))
        sharedTypeface() = typeface;

    return true;
}

void releaseSharedSkin()
{
    for (auto& strip : imageTable())
        strip.image = {};

    imageTable().clear();
    sharedTypeface() = nullptr;
}

void loadSkinImages (const ResourceFile& file)
{
    auto& table = imageTable();

    // The table is only ever grown here, never shrunk, so extra strips sized by the configuration
    // remain.
    if (table.size() < (size_t) SkinImage::count)
        table.resize ((size_t) SkinImage::count);

    for (int i = 0; i < SkinImage::count; ++i)
    {
        auto& strip = table[(size_t) i];
        strip.image = file.loadImage (skinImageEntries[i].name);
        strip.frameCount = skinImageEntries[i].frames;
    }
}

const FilmStrip& imageForKey (const juce::String& key, int& frame)
{
    static const FilmStrip none;
    const auto& table = imageTable();
    int strip = 0;
    frame = 0;

    // Only the strip is checked against the table. The frame is returned as decoded, even past the
    // strip's frame count.
    if (! decodeImageKey (key, strip, frame) || strip >= (int) table.size())
    {
        strip = 0;
        frame = 0;
    }

    // An empty table returns a static null strip, whose drawFrame does nothing.
    return table.empty() ? none : table[(size_t) strip];
}

/*
 * Draws every skin image, encodes each as PNG and packs the images with the raw font bytes into
 * the container GUI.orv. It then reopens that file and checks that each image entry reads back at
 * its frame size times its frame count and that the font matches byte for byte. After that it
 * writes the licence notice into a Licences folder. The font is loaded and parsed before any
 * drawing, because every text-bearing image is drawn with it. The layout check runs before
 * anything is written, so a failure leaves no new GUI.orv.
 */
#include "GuiSkin.h"

#include "SkinControls.h"
#include "SkinGeometry.h"
#include "SkinPanels.h"

#include "data/ContainerWriter.h"
#include "data/ResourceFile.h"
#include "editor/SkinFont.h"
#include "editor/SkinImages.h"

namespace
{
// Maps a SkinImage index to its drawing. Effect panels occupy the indices from firstFxPanel up to
// count and are renumbered from 0. Any other index not listed below gives an empty image.
juce::Image drawEntry (int index, const skin::SkinFonts& fonts)
{
    using namespace SkinImage;

    // This range test runs before the switch, so an index in this range is drawn as an effect
    // panel whatever named case it might also match.
    if (index >= firstFxPanel && index < count)
        return skin::effectPanel (index - firstFxPanel, fonts);

    switch (index)
    {
        case background: return skin::backgroundComposite (fonts);
        case knobLarge: return skin::knobStrip (48, false);
        case knobMedium: return skin::knobStrip (32, false);
        case knobSmall: return skin::knobStrip (24, true);
        case faderCap: return skin::faderCap();
        case lever: return skin::leverStrip();
        case power: return skin::powerStrip();
        case SkinImage::link: return skin::linkStrip();
        case digits: return skin::digitStrip();
        case lfoWaves: return skin::lfoStrip();
        case filterPass: return skin::filterStrip();
        case nameBox: return skin::nameBox();
        case prevButton: return skin::arrowStrip (false);
        case nextButton: return skin::arrowStrip (true);
        case rackRail: return skin::rackRail();
        default: return {};
    }
}

// Encodes the image as PNG into memory and returns all of the stream's bytes.
juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::String licenceNotice (const juce::File& licenceFile)
{
    // The licence file's text is appended verbatim after a header that names the font's entry in
    // GUI.orv.
    return "The typeface of this plug-in's panel (the entry \"" + juce::String (skinFontEntry)
         + "\" of GUI.orv) is Roboto Condensed Bold,\n"
           "Copyright 2015 Google Inc., licensed under the Apache License, Version 2.0:\n\n"
         + licenceFile.loadFileAsString();
}
} // namespace

bool writeGuiResources (const juce::File& resources, const juce::File& fontFile, const juce::File& licenceFile,
                        juce::String& error)
{
    juce::MemoryBlock fontData;

    // An empty font file counts as unreadable too, so zero bytes never reach the typeface parser.
    if (! fontFile.loadFileAsData (fontData) || fontData.isEmpty())
    {
        error = "cannot read the skin's font " + fontFile.getFullPathName();
        return false;
    }

    // Checked before any drawing, so a missing licence stops the run before GUI.orv is written.
    if (! licenceFile.existsAsFile())
    {
        error = "cannot read the font's licence " + licenceFile.getFullPathName();
        return false;
    }

    const auto typeface = typefaceFromFontData (fontData);

    // A null typeface means the bytes did not parse as a font; nothing is drawn without it.
    if (typeface == nullptr)
    {
        error = "the skin's font " + fontFile.getFullPathName() + " cannot be read";
        return false;
    }

    const juce::Font base (typeface);
    // All four fonts share one face and differ only in height.
    const skin::SkinFonts fonts { base.withHeight (skin::labelHeight), base.withHeight (skin::titleHeight),
                                  base.withHeight (30.0f), base.withHeight (10.0f) };

    // An empty problem text means the labels and titles fit; any text aborts before the container
    // is written.
    if (const auto problems = skin::checkSkinLayout (fonts.label, fonts.title); problems.isNotEmpty())
    {
        error = "the skin does not fit the layout:\n" + problems;
        return false;
    }

    juce::Array<ResourceItem> items;

    // One entry per SkinImage index in index order, named from skinImageEntries, so that table
    // must have an entry for every index below count.
    for (int i = 0; i < SkinImage::count; ++i)
    {
        ResourceItem item;
        item.name = skinImageEntries[i].name;
        item.data = pngOf (drawEntry (i, fonts));
        items.add (item);
    }

    // The font goes in last, after every image.
    ResourceItem font;
    font.name = skinFontEntry;
    font.data = fontData;
    items.add (font);

    const auto file = resources.getChildFile ("GUI.orv");

    if (! writeContainerFile (file, items, error))
        return false;

    // What the editor will read: every entry a PNG of its frame size times its frame count.
    ResourceFile written;

    // Reads the stored file back rather than trusting the images in memory. For example, a
    // three-frame entry with 40 x 20 frames must come back as 40 x 60.
    if (! written.open (file.getFullPathName(), error))
        return false;

    for (int i = 0; i < SkinImage::count; ++i)
    {
        const auto image = written.loadImage (skinImageEntries[i].name);
        const auto frame = skin::frameSize (i);
        const auto frames = skinImageEntries[i].frames;

        if (image.getWidth() != frame.x || image.getHeight() != frame.y * frames)
        {
            error = juce::String ("the skin entry ") + skinImageEntries[i].name + " reads back as "
                  + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()) + ", not "
                  + juce::String (frame.x) + " x " + juce::String (frame.y * frames);
            return false;
        }
    }

    if (written.readEntry (skinFontEntry) != fontData)
    {
        error = "the skin's font does not read back";
        return false;
    }

    const auto licences = resources.getChildFile ("Licences");

    // createDirectory also succeeds when the folder already exists, and replaceWithText overwrites
    // an earlier notice.
    if (! licences.createDirectory() || ! licences.getChildFile ("Roboto Condensed.txt").replaceWithText (licenceNotice (licenceFile)))
    {
        error = "cannot write the font's licence notice into " + licences.getFullPathName();
        return false;
    }

    return true;
}

/*
 * Tests how the editor finds its GUI resource file, shares it between open editors and turns it
 * into images, a font and image keys. The lookup tests build a fake plugin bundle in a temporary
 * folder and check which candidate path findGuiResourceFile returns. The editor tests open
 * TestLayoutEditor instances against a marker skin. They check that the first editor loads the
 * shared image table and typeface, later ones reuse them, and the last one to close clears them.
 * Further checks cover the error face shown without the file, how frames are cut from image
 * strips, and decoding of image keys.
 */
#include "EditorTestSupport.h"

#include "editor/GuiResourceFile.h"
#include "editor/ImageKey.h"
#include "editor/ImageTable.h"
#include "editor/SkinFont.h"

namespace
{
struct TempFolder
{
    // Each instance gets a fresh unique folder and deletes it recursively when destroyed, so no
    // file from one case is seen by the next.
    TempFolder() : root (createUniqueTempFolder ("orvane_gui_lookup")) {}
    ~TempFolder() { root.deleteRecursively(); }
    juce::File root;
};

// An editor with no controls at all.
std::unique_ptr<TestLayoutEditor> emptyEditor (juce::AudioProcessor& p, const LayoutConfig& config = layoutConfig)
{
    // A null builder adds no controls, leaving only what the resources themselves produce.
    return std::make_unique<TestLayoutEditor> (p, nullptr, config);
}
} // namespace

TEST (GuiResourceFile, LookupPrefersTheBundleResourcesThenResourcesBesideTheModuleThenTheModuleFolder)
{
    // Paths relative to the bundle's "Contents"; M is its platform folder.
    struct Case
    {
        const char* name;
        std::vector<const char*> files, folders;
        const char* expected;
    };

    // When no candidate exists, the first one is still returned. A directory named GUI.orv does
    // not count as a find, so lookup falls through to the file beside the module.
    const Case cases[] = {
        { "both places", { "Resources/GUI.orv", "x86_64-linux/GUI.orv" }, {}, "Resources/GUI.orv" },
        { "resources inside M", { "x86_64-linux/Resources/GUI.orv", "x86_64-linux/GUI.orv" }, {}, "x86_64-linux/Resources/GUI.orv" },
        { "beside the module only", { "x86_64-linux/GUI.orv" }, {}, "x86_64-linux/GUI.orv" },
        { "none", {}, {}, "Resources/GUI.orv" },
        { "a folder named GUI.orv", { "x86_64-linux/GUI.orv" }, { "Resources/GUI.orv" }, "x86_64-linux/GUI.orv" },
    };

    for (const auto& c : cases)
    {
        // A new folder per case, since earlier files would otherwise win the lookup.
        TempFolder temp;
        const auto contents = temp.root.getChildFile ("Orvane.vst3/Contents");
        const auto module = contents.getChildFile ("x86_64-linux");
        ASSERT_TRUE (module.createDirectory());

        for (auto* f : c.files)
        {
            ASSERT_TRUE (contents.getChildFile (f).getParentDirectory().createDirectory());
            ASSERT_TRUE (contents.getChildFile (f).replaceWithText ("x"));
        }

        for (auto* f : c.folders)
            ASSERT_TRUE (contents.getChildFile (f).createDirectory());

        // The case name is streamed so a failure shows which layout broke.
        EXPECT_EQ (findGuiResourceFile (module), contents.getChildFile (c.expected)) << c.name;
    }
}

TEST (GuiResourceFile, TheFactoryFolderStandsForTheBundleResources)
{
    TempFolder temp;
    const ScopedResourceRoots roots (temp.root.getChildFile ("factory"), temp.root.getChildFile ("user"));
    // With the factory root set, its GUI.orv is the first candidate, and it is returned even
    // though nothing exists there yet.
    EXPECT_EQ (findGuiResourceFile(), temp.root.getChildFile ("factory/GUI.orv")); // first candidate, missing

    ASSERT_TRUE (temp.root.getChildFile ("factory").createDirectory());
    ASSERT_TRUE (temp.root.getChildFile ("factory/GUI.orv").replaceWithText ("x"));
    EXPECT_EQ (findGuiResourceFile(), temp.root.getChildFile ("factory/GUI.orv"));
}

TEST (GuiResources, EditorsShareOneLoadAndTheLastReleasesIt)
{
    markers::SkinOptions withFont;
    withFont.font = markers::builtSkinFont();
    MarkerSkinFolder folder (withFont);
    MarkerProcessor processor;

    auto first = emptyEditor (processor);
    ASSERT_TRUE (first->initialised);
    // A loaded editor takes the skin's size; compare the 600 by 120 error face below.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 0, 1022, 626));
    EXPECT_EQ (imageTable().size(), (size_t) SkinImage::count);
    // The font entry in the marker skin yields a typeface that makeSkinFont hands out for any
    // size.
    EXPECT_NE (sharedTypeface(), nullptr);
    EXPECT_EQ (makeSkinFont (13.0f).getTypefacePtr(), sharedTypeface());

    // With the file gone, a second editor still opens: it reads nothing.
    ASSERT_TRUE (folder.skinFile().deleteFile());
    // The table is already loaded by the first editor, so this one opens without touching the
    // deleted file.
    auto second = emptyEditor (processor);
    ASSERT_TRUE (second->initialised);
    EXPECT_EQ (openEditorCount(), 2);

    first.reset();
    EXPECT_EQ (openEditorCount(), 1);
    ASSERT_EQ (imageTable().size(), (size_t) SkinImage::count);
    // The first editor's release leaves the table intact because the second still counts, so the
    // second still paints its background strip.
    EXPECT_EQ (markers::frameAt (second->snapshot(), { 500, 300 }), (markers::Frame { SkinImage::background, 0 }));

    second.reset();
    EXPECT_EQ (openEditorCount(), 0);
    // Closing the last editor empties the table and drops the typeface.
    EXPECT_TRUE (imageTable().empty());
    EXPECT_EQ (sharedTypeface(), nullptr);

    // The next editor reads again: the missing file now fails it, a new one serves it.
    auto third = emptyEditor (processor);
    // A failed editor is not counted as open: with third alive the count below is still 1.
    EXPECT_FALSE (third->initialised);
    markers::writeSkin (folder.skinFile());
    auto fourth = emptyEditor (processor);
    EXPECT_TRUE (fourth->initialised);
    EXPECT_EQ (openEditorCount(), 1);
}

TEST (GuiResources, WithoutTheFileTheEditorShowsTheErrorAndALaterOneTriesAgain)
{
    MarkerSkinFolder folder ({}, false);
    MarkerProcessor processor;

    {
        // The knob this builder asks for is never added, since controls are only built once
        // resources load.
        TestLayoutEditor editor (processor, [] (TestLayoutEditor& e) { e.addKnob (27, ParamRef::byId ("knob"), 100, 100, 1); });
        EXPECT_FALSE (editor.initialised);
        EXPECT_FALSE (editor.resourcesLoaded());
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 600, 120));
        EXPECT_EQ (editor.getNumChildComponents(), 0);
        EXPECT_TRUE (editor.getErrorText().startsWith ("Resource file not found:"));
        EXPECT_TRUE (editor.getErrorText().contains (folder.skinFile().getFullPathName()));
        EXPECT_EQ (openEditorCount(), 0);

        const auto face = editor.snapshot();
        // One background pixel near the lower-left corner is compared against the error face's
        // fill colour.
        EXPECT_EQ (face.getPixelAt (4, 110), juce::Colour (0xff1a0000));

        // The white title line in the upper band, the pink message below it.
        bool title = false, message = false;

        // Any near-white pixel in the band from y 16 to 52 counts as the title.
        for (int y = 16; y < 52; ++y)
            for (int x = 16; x < 300; ++x)
                title = title || face.getPixelAt (x, y).getBrightness() > 0.9f;

        // Pink is taken as red above 200 with green above 100; a white pixel would also pass, so
        // the title band is kept separate.
        for (int y = 60; y < 110; ++y)
            for (int x = 16; x < 300; ++x)
                message = message || (face.getPixelAt (x, y).getRed() > 200 && face.getPixelAt (x, y).getGreen() > 100);

        EXPECT_TRUE (title);
        EXPECT_TRUE (message);
    }

    markers::writeSkin (folder.skinFile());
    auto later = emptyEditor (processor);
    EXPECT_TRUE (later->initialised);
    EXPECT_EQ (later->getBounds(), juce::Rectangle<int> (0, 0, 1022, 626));
}

TEST (GuiResources, StripsTakeWholeFramesAndAtLeastOne)
{
    // The knob strip gets 5 rows too many; a missing entry and a damaged one are null strips;
    // the font entry holds bytes no font reader takes.
    MarkerSkinFolder folder ({ { SkinImage::filterPass }, { { SkinImage::knobLarge, 5 } }, juce::MemoryBlock ("not a font", 10),
                               { SkinImage::nameBox } });
    MarkerProcessor processor;

    // A loader that then claims 0 frames for the lever and 1 for the power button.
    LayoutConfig config = layoutConfig;
    // The standard loader runs first, then frame counts are overwritten, which shows that the
    // editor's own rules are applied after the loader returns.
    config.loadImages = [] (const ResourceFile& file)
    {
        loadSkinImages (file);
        imageTable()[SkinImage::lever].frameCount = 0;
        imageTable()[SkinImage::power].frameCount = 1;
    };

    auto editor = emptyEditor (processor, config);
    ASSERT_TRUE (editor->initialised);
    const auto& table = imageTable();

    EXPECT_EQ (table[SkinImage::knobLarge].frameHeight, 48); // (48 x 48 + 5) / 48
    // 2309 rows divided by 48 gives 48 whole frames; the 5 leftover rows are dropped rather than
    // forming a partial frame.
    EXPECT_EQ (table[SkinImage::knobLarge].frameCount, 48);
    EXPECT_EQ (table[SkinImage::lever].frameCount, 1);
    // A claimed count of 0 is raised to 1, and that single frame spans the strip's whole height.
    EXPECT_EQ (table[SkinImage::lever].frameHeight, 56);
    EXPECT_EQ (table[SkinImage::power].frameCount, 1);
    EXPECT_EQ (table[SkinImage::power].frameHeight, 48);
    // Both a missing entry and a damaged one end up as an invalid image with zero frame size.
    EXPECT_FALSE (table[SkinImage::filterPass].image.isValid());
    EXPECT_EQ (table[SkinImage::filterPass].frameWidth, 0);
    EXPECT_EQ (table[SkinImage::filterPass].frameHeight, 0);
    EXPECT_FALSE (table[SkinImage::nameBox].image.isValid());
    EXPECT_EQ (table[SkinImage::nameBox].frameWidth, 0);
    EXPECT_EQ (sharedTypeface(), nullptr); // no usable font: the default font serves
    EXPECT_EQ (makeSkinFont (13.0f).getTypefaceName(), juce::Font (13.0f).getTypefaceName());
}

TEST (GuiResources, ImageKeys)
{
    MarkerSkinFolder folder;
    MarkerProcessor processor;
    auto editor = emptyEditor (processor);
    ASSERT_TRUE (editor->initialised);

    // Each index is written as one character counting up from '!', so 9 becomes '*' and 10 becomes
    // '+'.
    EXPECT_EQ (encodeImageKey (0, 0), "!!");
    EXPECT_EQ (encodeImageKey (9, 10), "*+");

    struct Case
    {
        juce::String key;
        bool decodes;
        int strip, frame;      // as decoded
        int shownStrip, shownFrame;
    };

    // Keys that are not exactly two characters, or that hold a character below '!' or above '~',
    // fail to decode. For these, imageForKey shows strip 0, frame 0.
    const Case cases[] = {
        { "!!", true, 0, 0, 0, 0 },
        { "*+", true, 9, 10, 9, 10 },
        { "~!", true, 93, 0, 0, 0 },   // beyond the table: imageForKey falls back
        { "!", false, 0, 0, 0, 0 },
        { "", false, 0, 0, 0, 0 },
        { " !", false, 0, 0, 0, 0 },
        { "!\x7f", false, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The -1 values only matter when decoding succeeds, because outputs are checked only in
        // that case.
        int strip = -1, frame = -1;
        EXPECT_EQ (decodeImageKey (c.key, strip, frame), c.decodes) << c.key;

        if (c.decodes)
        {
            EXPECT_EQ (strip, c.strip) << c.key;
            EXPECT_EQ (frame, c.frame) << c.key;
        }

        int shownFrame = -1;
        const auto& shown = imageForKey (c.key, shownFrame);
        // Addresses are compared, so the returned reference must point into the shared table
        // itself rather than at a copy.
        EXPECT_EQ (&shown, &imageTable()[(size_t) c.shownStrip]) << c.key;
        EXPECT_EQ (shownFrame, c.shownFrame) << c.key;
    }
}

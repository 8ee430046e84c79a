#include "browser/BrowserTestSupport.h"
#include "browser/PresetBrowserColours.h"

namespace
{
using Lines = juce::StringArray;

void setSearch (BrowserFixture& f, const juce::String& text)
{
    f.browser->getSearchBox().setText (text, true); // the change message arrives asynchronously
    BrowserFixture::pump (50);
}
} // namespace

// Within a bank or folder the presets come first, in store order, then the sub-folders in the
// order they first appear: through preset names (in preset order), then through the folder
// list; empty folders show.
TEST_F (BrowserFixture, TreeListsPresetsBeforeFoldersInOrderOfFirstAppearance)
{
    writeBank ("Order", { "B", "Z/x", "A/y" }, { "C", "A" });
    start();

    EXPECT_EQ (treeLines(), (Lines { "bank Order", "  preset B", "  folder Z", "    preset Z/x", "  folder A",
                                     "    preset A/y", "  folder C" }));

    forEachRow ([] (PmItem& row, int) { EXPECT_TRUE (row.isOpen() || ! row.mightContainSubItems()) << row.getName(); });
}

TEST_F (BrowserFixture, SearchShowsMatchingBanksPresetsWithTheirFoldersAndMatchingFolders)
{
    writeBank ("Alpha", { "Lead", "Pads/Warm", "Pads/Dark/Moon", "Keys/Rhodes" }, { "Empty Box", "Pads/Dark" });
    writeBank ("Beta", { "Bright", "Strings/Slow" });
    start();

    struct Case
    {
        const char* search;
        Lines rows;
    };

    const Case cases[] = {
        { "beta", { "bank Beta", "  preset Bright", "  folder Strings", "    preset Strings/Slow" } },
        { "moon", { "bank Alpha", "  folder Pads", "    folder Pads/Dark", "      preset Pads/Dark/Moon" } },
        { "EMPTY", { "bank Alpha", "  folder Empty Box" } },
        { "Pads",
          { "bank Alpha", "  folder Pads", "    preset Pads/Warm", "    folder Pads/Dark", "      preset Pads/Dark/Moon" } },
        { "  zzz ", {} },
    };

    for (const auto& c : cases)
    {
        setSearch (*this, c.search);
        EXPECT_EQ (treeLines(), c.rows) << c.search;
        forEachRow ([&] (PmItem& row, int) { EXPECT_TRUE (row.isOpen() || ! row.mightContainSubItems()) << c.search; });
    }

    // Escape empties the box, which shows everything again.
    browser->getSearchBox().onEscapeKey();
    pump (50);
    EXPECT_EQ (treeLines().size(), 13);
}

TEST_F (BrowserFixture, PathFieldShowsTheSelectedRowsSaveName)
{
    writeBank ("Alpha", { "Pads/Warm" });
    start();
    auto& field = browser->getPathField();

    struct Case
    {
        PmItem* row;
        const char* text;
    };

    for (const auto& c : { Case { presetRow ("Alpha", "Pads/Warm"), "Pads/Warm" },
                           Case { folderRow ("Alpha", "Pads"), "Pads/" },
                           Case { bankRow ("Alpha"), "" } })
    {
        field.setText ("typed", false);
        click (*c.row);
        EXPECT_EQ (field.getText(), c.text);
    }

    // Nothing selected: the field keeps what was typed.
    browser->getTree().clearSelectedItems();
    field.setText ("typed", false);
    browser->updatePathField();
    EXPECT_EQ (field.getText(), "typed");
}

// Clearing the search shows the whole tree with the openness, selection and scroll position of
// the filtered tree; rows that were not in it are open.
TEST_F (BrowserFixture, ClearingTheSearchKeepsTheFilteredTreesOpennessSelectionAndScroll)
{
    juce::StringArray many;

    for (int i = 0; i < 40; ++i)
        many.add ("Many/Item " + juce::String (i).paddedLeft ('0', 2));

    many.add ("Many/Sub/Deep");
    many.add ("Other/Thing");
    writeBank ("Alpha", many);
    start();
    browser->setSize (560, 600);

    setSearch (*this, "Many");
    folderRow ("Alpha", "Many/Sub")->setOpen (false);
    browser->getTree().getViewport()->setViewPosition (0, 300);
    pump (50);
    click (*presetRow ("Alpha", "Many/Item 30"));
    ASSERT_EQ (selectedRow(), presetRow ("Alpha", "Many/Item 30"));
    pump (50);
    const int scroll = browser->getTree().getViewport()->getViewPositionY();
    ASSERT_GT (scroll, 0);

    setSearch (*this, {});

    EXPECT_FALSE (folderRow ("Alpha", "Many/Sub")->isOpen());
    EXPECT_TRUE (folderRow ("Alpha", "Other")->isOpen()); // not in the filtered tree: the default
    ASSERT_NE (selectedRow(), nullptr);
    EXPECT_EQ (selectedRow()->getName(), "Many/Item 30");
    EXPECT_EQ (browser->getTree().getViewport()->getViewPositionY(), scroll);

    pump (50); // the tree's own layout pass leaves it there
    EXPECT_EQ (browser->getTree().getViewport()->getViewPositionY(), scroll);
}

// A name beginning with "/" (a bank file from elsewhere can hold one) gives a folder with an
// empty name instead of building the bank's level again without end.
TEST_F (BrowserFixture, NamesWithEmptySegmentsBuildFiniteFolders)
{
    writeBank ("Odd", { "/x", "//y", "a//b", "" });
    start();

    EXPECT_EQ (treeLines(), (Lines { "bank Odd", "  preset ", "  folder ", "    preset /x", "    folder /",
                                     "      preset //y", "  folder a", "    folder a/", "      preset a//b" }));
}

// Each row's glyph and colour from its kind, its bank's write access and whether it is the
// current preset.
TEST_F (BrowserFixture, RowsPaintTheirKindAccessAndCurrentPreset)
{
    writeBank ("Factory", { "Pads/Calm" }, {}, true);
    writeBank ("Mine", { "Pads/Warm", "Lead" });
    start();
    ASSERT_TRUE (processor->loadPreset (bankNamed ("Mine"), 1)); // Lead

    const auto paintRow = [] (PmItem& row)
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        row.paintItem (g, 200, 20);
        return image;
    };

    namespace C = PresetBrowserColours;
    const auto argb = [] (juce::Colour c) { return c.getARGB(); };

    // Pixels are stored premultiplied: colour channels come back within a step or two.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return a.getAlpha() == b.getAlpha() && std::abs (a.getRed() - b.getRed()) <= 2
               && std::abs (a.getGreen() - b.getGreen()) <= 2 && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };

    struct Case
    {
        PmItem* row;
        juce::Point<int> glyph;
        juce::Colour colour;
    };

    const Case cases[] = {
        { bankRow ("Mine"), { 7, 10 }, C::writableBank.withAlpha ((juce::uint8) 178) }, // the box
        { bankRow ("Factory"), { 7, 12 }, C::readOnlyBank },                             // the padlock's body
        { folderRow ("Mine", "Pads"), { 9, 11 }, C::folder },
        { folderRow ("Factory", "Pads"), { 9, 11 }, C::folder.withAlpha ((juce::uint8) 140) },
        { presetRow ("Mine", "Lead"), { 8, 10 }, C::currentPreset },
        { presetRow ("Mine", "Pads/Warm"), { 8, 10 }, C::writablePreset.withAlpha ((juce::uint8) 115) },
        { presetRow ("Factory", "Pads/Calm"), { 8, 10 }, C::readOnlyPreset.withAlpha ((juce::uint8) 115) },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.row, nullptr);
        const auto image = paintRow (*c.row);
        EXPECT_TRUE (near (image.getPixelAt (c.glyph.x, c.glyph.y), c.colour))
            << c.row->getUniqueName() << ": " << image.getPixelAt (c.glyph.x, c.glyph.y).toDisplayString (true);
    }

    // The padlock's shackle rises above its body; the writable bank's box has none.
    EXPECT_GT (paintRow (*bankRow ("Factory")).getPixelAt (5, 7).getAlpha(), 0);
    EXPECT_EQ (paintRow (*bankRow ("Mine")).getPixelAt (5, 4).getAlpha(), 0);

    // A selected row is filled under its text.
    presetRow ("Mine", "Pads/Warm")->setSelected (true, true);
    EXPECT_EQ (argb (paintRow (*presetRow ("Mine", "Pads/Warm")).getPixelAt (150, 2)), argb (C::selectedRow));
}

/*
 * Checks the preset browser's inline rename through BrowserFixture. Banks are written as files,
 * start() builds the browser, clicks are stamped with the time held in ui.now, and pump or
 * pumpUntil run the message loop so that timers and posted messages arrive. The cases cover when a
 * slow second click arms a delayed rename and what disarms it, where the field sits, and how typed
 * names are cleaned and made unique. They also cover how the current preset follows a rename, how
 * a tree rebuild closes an open field, and which unmodified keys start rename, delete and rescan.
 */
#include "browser/BrowserTestSupport.h"

namespace
{
// Opens the inline rename of a row, types and presses Return; the end arrives as a message.
void renameTo (BrowserFixture& f, PmItem* row, const juce::String& text)
{
    // beginRename opens the field at once; only the click path waits for the rename delay.
    ASSERT_NE (row, nullptr);
    f.browser->beginRename (row);
    auto* field = f.browser->getRenameEditor();
    ASSERT_NE (field, nullptr);
    field->setText (text);
    // Return commits the typed text, but the rename finishes through a posted message, so the
    // field is still open right after this call and pumpUntil waits for it to go.
    field->onReturnKey();
    ASSERT_TRUE (BrowserFixture::pumpUntil ([&] { return f.browser->getRenameEditor() == nullptr; }));
}
} // namespace

// A plain single click on the row clicked last, 600 to 2500 ms after it (counter differences
// taken modulo 2^32), opens the rename 350 ms later; nothing else does.
TEST_F (BrowserFixture, SlowSecondClickRenamesOnlyInsideItsWindow)
{
    writeBank ("Factory", { "Calm" }, {}, true);
    writeBank ("Mine", { "Lead" });
    start();

    // first is the clock at the first click, gap the milliseconds to the second, secondClicks the
    // click count of the second (2 makes it a double click), factory picks the read-only bank's
    // row, and renames tells whether a rename should be armed.
    struct Case
    {
        const char* what;
        juce::uint32 first, gap;
        int secondClicks;
        bool factory, renames;
    };

    // In the wrap case 0xffffff00 + 0x300 overflows the 32-bit counter to 0x200, yet the
    // difference modulo 2^32 is 0x300 = 768 ms, inside 600 to 2500; 599 and 2501 sit one step
    // outside each edge.
    const Case cases[] = {
        { "599 ms", 1000, 599, 1, false, false },
        { "600 ms", 1000, 600, 1, false, true },
        { "2500 ms", 1000, 2500, 1, false, true },
        { "2501 ms", 1000, 2501, 1, false, false },
        { "across the counter's wrap", 0xffffff00u, 0x300, 1, false, true },
        { "double click", 1000, 700, 2, false, false },
        { "factory row", 1000, 700, 1, true, false },
    };

    for (const auto& c : cases)
    {
        // Without this, the second click of the previous case would count as the click before this
        // case's first one.
        browser->rebuildTree(); // forgets the last click
        auto* row = c.factory ? presetRow ("Factory", "Calm") : presetRow ("Mine", "Lead");
        ui.now = c.first;
        click (*row);
        // juce::uint32 addition wraps, which is how the wrap case lands just past zero.
        ui.now = c.first + c.gap;
        click (*row, c.secondClicks);

        // Armed but not yet open: the pending item is set while the delay runs.
        EXPECT_EQ (browser->getPendingRenameItem() != nullptr, c.renames) << c.what;
        EXPECT_EQ (browser->getRenameEditor(), nullptr) << c.what; // not before the delay

        // The delay's timer opens the field by itself; unarmed, the same time passes with
        // nothing opening.
        if (c.renames)
        {
            // Running the message loop lets the delay's timer fire, and the field must open on the
            // very row that was clicked.
            EXPECT_TRUE (pumpUntil ([&] { return browser->getRenameEditor() != nullptr; })) << c.what;
            EXPECT_EQ (browser->getRenameTarget(), row) << c.what;
        }
        else
        {
            // 100 ms past the delay, so an armed timer would have fired by now.
            pump (PresetManagerComponent::renameDelayMs + 100);
            EXPECT_EQ (browser->getRenameEditor(), nullptr) << c.what;
        }
    }
}

TEST_F (BrowserFixture, TheArmedRenameIsCancelledByAnotherClickADeselectionOrADrag)
{
    writeBank ("Mine", { "Lead", "Bass" });
    start();

    // Each call rebuilds the tree to forget earlier clicks, then clicks Lead at 1000 and 2000 ms,
    // a 1000 ms gap inside the window, and checks that a rename is pending.
    const auto arm = [this]
    {
        browser->rebuildTree();
        auto* row = presetRow ("Mine", "Lead");
        ui.now = 1000;
        click (*row);
        ui.now = 2000;
        click (*row);
        ASSERT_NE (browser->getPendingRenameItem(), nullptr);
    };

    arm();
    click (*presetRow ("Mine", "Bass")); // another row: it loses the selection
    EXPECT_EQ (browser->getPendingRenameItem(), nullptr);

    arm();
    // Clicking the same row with Shift held is not a plain click, so it disarms as well.
    click (*presetRow ("Mine", "Lead"), 1, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (browser->getPendingRenameItem(), nullptr);

    arm();
    rightClick (*presetRow ("Mine", "Lead"));
    EXPECT_EQ (browser->getPendingRenameItem(), nullptr);
    // Drops the context menu recorded by the right click.
    ui.menus.clear();

    arm();
    browser->dragOperationStarted ({ "drag", &browser->getTree(), {} });
    EXPECT_EQ (browser->getPendingRenameItem(), nullptr);

    // Waiting past the delay after the last cancellation confirms that no disarmed rename still
    // opens a field later.
    pump (PresetManagerComponent::renameDelayMs + 100);
    EXPECT_EQ (browser->getRenameEditor(), nullptr);
}

TEST_F (BrowserFixture, InlineRenameFieldSitsOnTheRowWithItsNameSelected)
{
    writeBank ("Mine", { "Pads/Lead" });
    start();
    auto* row = presetRow ("Mine", "Pads/Lead");
    browser->beginRename (row);

    auto* field = browser->getRenameEditor();
    ASSERT_NE (field, nullptr);
    // The field is a child of the tree, so its bounds are in tree coordinates, as getItemPosition
    // (true) gives them.
    EXPECT_EQ (field->getParentComponent(), &browser->getTree());
    // Only the last path segment is edited: Pads/Lead shows Lead, and the folder part stays out of
    // the field.
    EXPECT_EQ (field->getText(), "Lead");
    EXPECT_EQ (field->getHighlightedText(), "Lead");

    const auto position = row->getItemPosition (true);
    // The field starts 18 px into the row, ends 42 px short of the tree's right edge and is 20 px
    // high: for a row at x = 30 in a 400 px tree it spans 48 to 376.
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (position.getX() + 18, position.getY(),
                                                         browser->getTree().getWidth() - position.getX() - 42, 20));

    // Escape closes it without renaming.
    field->setText ("Other");
    field->onEscapeKey();
    ASSERT_TRUE (pumpUntil ([&] { return browser->getRenameEditor() == nullptr; }));
    // The stored name is unchanged even though Other was typed.
    EXPECT_EQ (storedPresets ("Mine"), (juce::StringArray { "Pads/Lead" }));
}

TEST_F (BrowserFixture, RenamingKeepsTheFolderAndMakesTheNameUnique)
{
    // kind picks the row type, bank and name find the row, typed goes into the field, mine and
    // other are the expected stored presets of the two banks, and selected is the name the
    // selected row should carry afterwards.
    struct Case
    {
        const char* what;
        int kind;
        const char* bank;
        const char* name;
        const char* typed;
        juce::StringArray mine, other; // presets of the two banks afterwards ("" when the bank is gone)
        const char* selected;
    };

    const juce::StringArray before { "Pads/Lead", "Pads/Other", "Bass/Sub" };

    // " Pads/Warm " is trimmed and its slash becomes a dash, so it stays in Pads as
    // Pads/Pads-Warm. Other clashes with a sibling and becomes Other 2. Folder Pads renamed to the
    // existing Bass becomes Bass 2 and takes both its presets along.
    const Case cases[] = {
        { "preset", PmItem::presetKind, "Mine", "Pads/Lead", "Warm", { "Pads/Warm", "Pads/Other", "Bass/Sub" }, {}, "Pads/Warm" },
        { "slash", PmItem::presetKind, "Mine", "Pads/Lead", " Pads/Warm ", { "Pads/Pads-Warm", "Pads/Other", "Bass/Sub" }, {}, "Pads/Pads-Warm" },
        { "sibling clash", PmItem::presetKind, "Mine", "Pads/Lead", "Other", { "Pads/Other 2", "Pads/Other", "Bass/Sub" }, {}, "Pads/Other 2" },
        { "folder", PmItem::folderKind, "Mine", "Pads", "Keys", { "Keys/Lead", "Keys/Other", "Bass/Sub" }, {}, "Keys" },
        { "folder clash", PmItem::folderKind, "Mine", "Pads", "Bass", { "Bass 2/Lead", "Bass 2/Other", "Bass/Sub" }, {}, "Bass 2" },
    };

    writeBank ("Mine", before);
    writeBank ("Other Bank", { "X" });
    start();

    for (const auto& c : cases)
    {
        // Back to the starting bank each time.
        juce::String error;
        const int mine = bankNamed ("Mine");

        // Deleting index 0 until the count is zero empties the bank whatever earlier cases
        // renamed; the original three are then added back, so every case starts from before.
        while (store().getPresetCount (mine) > 0)
            store().deletePreset (mine, 0, error);

        for (const auto& name : before)
            store().addPreset (mine, name, pairs ({ { "FilterCut", "0.25" } }), error);

        // Rebuilding after the store edits gives rows that point at the refreshed presets.
        browser->rebuildTree();
        // presetRow and folderRow return different types, and the cast lets the conditional yield
        // one PmItem pointer.
        PmItem* row = c.kind == PmItem::presetKind ? (PmItem*) presetRow (c.bank, c.name) : folderRow (c.bank, c.name);
        renameTo (*this, row, c.typed);

        EXPECT_EQ (storedPresets ("Mine"), c.mine) << c.what;
        ASSERT_NE (selectedRow(), nullptr) << c.what;
        EXPECT_EQ (selectedRow()->getName(), c.selected) << c.what;
        // A successful rename shows no message box.
        EXPECT_TRUE (ui.messages.empty()) << c.what;
    }

    // A bank renamed to another bank's name gets " 2"; its file keeps its name.
    renameTo (*this, bankRow ("Mine"), "Other Bank");
    const auto stored = reread();
    // reread loads the bank files again, so the new display name is checked as stored, still with
    // its three presets.
    EXPECT_EQ (presetNamesOf (*stored, "Other Bank 2").size(), 3);
    // Only the display name changes; the file on disk is still Mine.orv.
    EXPECT_TRUE (userPresets().getChildFile ("Mine.orv").existsAsFile());
}

// The current preset is held by names: a rename of it, its folder or its bank takes the host's
// record along, so it stays marked in the tree and the editor shows its new name.
TEST_F (BrowserFixture, TheCurrentPresetFollowsARenameOfItselfItsFolderOrItsBank)
{
    writeBank ("Mine", { "Pads/Lead", "Pads/Other" });
    start();
    // Bank 0, preset 0 is Pads/Lead, the preset the steps below carry along.
    ASSERT_TRUE (processor->loadPreset (0, 0));

    struct Step
    {
        int kind;
        const char* name;
        const char* typed;
        const char* bank;
        const char* preset;
    };

    // The steps run in order on one state: Pads becomes Keys, so the current preset is Keys/Lead;
    // Keys/Lead becomes Keys/Solo; renaming Keys/Other leaves the current preset alone; and bank
    // Mine becomes Yours.
    for (const auto& s : { Step { PmItem::folderKind, "Pads", "Keys", "Mine", "Keys/Lead" },
                           Step { PmItem::presetKind, "Keys/Lead", "Solo", "Mine", "Keys/Solo" },
                           Step { PmItem::presetKind, "Keys/Other", "Else", "Mine", "Keys/Solo" }, // another one
                           Step { PmItem::bankKind, "Mine", "Yours", "Yours", "Keys/Solo" } })
    {
        // Preset and folder rows are looked up in the processor's current bank, while the bank row
        // is looked up by its old name.
        PmItem* row = s.kind == PmItem::presetKind  ? (PmItem*) presetRow (processor->getCurrentBankName(), s.name)
                      : s.kind == PmItem::folderKind ? (PmItem*) folderRow (processor->getCurrentBankName(), s.name)
                                                     : (PmItem*) bankRow (s.name);
        renameTo (*this, row, s.typed);

        EXPECT_EQ (processor->getCurrentBankName(), s.bank) << s.typed;
        EXPECT_EQ (processor->getCurrentPresetName(), s.preset) << s.typed;
        auto* current = presetRow (s.bank, s.preset);
        ASSERT_NE (current, nullptr) << s.typed;
        // The indices come from the row found after the rename, so the mark is checked at the
        // preset's new place.
        EXPECT_TRUE (browser->isCurrentPreset (current->getBankIndex(), current->getPresetIndex())) << s.typed;
    }
}

TEST_F (BrowserFixture, ARebuildClosesAnOpenRenameWithoutRenaming)
{
    writeBank ("Mine", { "Lead" });
    start();

    // Three routes that each rebuild the tree: a direct call, a search text sent with a change
    // message, and F5.
    const std::function<void()> rebuilds[] = {
        [this] { browser->rebuildTree(); },
        [this] { browser->getSearchBox().setText ("Le", true); },
        [this] { EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::F5Key))); },
    };

    for (const auto& rebuild : rebuilds)
    {
        // Empties the search without a change message and rebuilds, so every round starts from the
        // full tree with Lead visible.
        browser->getSearchBox().setText ({}, false);
        browser->rebuildTree();
        browser->beginRename (presetRow ("Mine", "Lead"));
        ASSERT_NE (browser->getRenameEditor(), nullptr);
        browser->getRenameEditor()->setText ("Renamed");

        rebuild();
        // Lets the asynchronous search message and any rename message run before the checks.
        pump (50);

        EXPECT_EQ (browser->getRenameEditor(), nullptr);
        EXPECT_EQ (storedPresets ("Mine"), (juce::StringArray { "Lead" }));
    }
}

TEST_F (BrowserFixture, KeysRenameDeleteAndRescanOnlyWithoutModifiers)
{
    writeBank ("Factory", { "Calm" }, {}, true);
    writeBank ("Mine", { "Lead" });
    start();

    // F2 with nothing selected, and Delete on a factory row: consumed, nothing else.
    browser->getTree().clearSelectedItems();
    // Consumed means keyPressed returns true even though nothing opens.
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    EXPECT_EQ (browser->getRenameEditor(), nullptr);

    click (*presetRow ("Factory", "Calm"));
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    // On a read-only row both keys are swallowed: no field opens and no delete confirmation is
    // queued.
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (browser->getRenameEditor(), nullptr);
    EXPECT_TRUE (ui.confirmations.empty());

    click (*presetRow ("Mine", "Lead"));
    // A modified F2 is not handled and returns false.
    EXPECT_FALSE (browser->keyPressed (juce::KeyPress (juce::KeyPress::F2Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (browser->getRenameEditor(), nullptr);
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    EXPECT_NE (browser->getRenameEditor(), nullptr);

    browser->getTree().clearSelectedItems();
    click (*presetRow ("Mine", "Lead"));
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    // Delete on a writable preset asks first, recorded as one confirmation titled Delete Preset.
    ASSERT_EQ (ui.confirmations.size(), 1u);
    EXPECT_EQ (ui.confirmations.front().title, "Delete Preset");
    ui.confirmations.clear();

    // F5 reads the bank files again: a bank written behind the store's back appears.
    writeBank ("Later", { "New" });
    // Ctrl+F5 is not handled and reads nothing, so the new bank stays absent until a plain F5.
    EXPECT_FALSE (browser->keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (bankRow ("Later"), nullptr);
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_NE (presetRow ("Later", "New"), nullptr);
}

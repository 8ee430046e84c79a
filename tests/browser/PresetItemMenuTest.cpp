/*
 * Tests the browser's row context menu. Each test writes banks to disk, calls start() to build the
 * browser, opens a row's menu with rightClick and picks a command id with ui.answerMenu. The ids
 * seen here are 1 Load, 2 Rename, 3 Duplicate, 4 Delete, 5 New Folder, 6 Export, and 100 plus the
 * target bank's index for Copy To. The checks then read the store, the selection and the recorded
 * ui requests to see what each command did, including when the store changed while the menu was
 * open.
 */
#include "browser/BrowserTestSupport.h"

namespace
{
using Lines = juce::StringArray;
}

TEST_F (BrowserFixture, RowMenusListTheirCommandsByKindAndWriteAccess)
{
    writeBank ("Factory", { "F/Calm" }, {}, true);
    writeBank ("Mine", { "Pads/Lead" });
    writeBank ("Other", { "X" });
    start();
    // The Copy To ids below rest on this order: "102 Other" is 100 plus Other's index 2.
    ASSERT_EQ (bankNamed ("Mine"), 1); // factory banks first, then the user folder's files in name order
    ASSERT_EQ (bankNamed ("Other"), 2);

    struct Case
    {
        const char* what;
        PmItem* row;
        Lines menu;
    };

    // A preset's Copy To lists every writable bank except its own, so Mine's preset offers only
    // Other while the factory preset offers both. Factory rows keep Export but disable every
    // command that would write to them.
    const Case cases[] = {
        { "writable preset", presetRow ("Mine", "Pads/Lead"),
          { "1 Load", "2 Rename", "3 Duplicate", "Copy To >", "  102 Other", "6 Export...", "---", "4 Delete..." } },
        { "writable folder", folderRow ("Mine", "Pads"),
          { "5 New Folder", "2 Rename", "3 Duplicate", "Copy To >", "  102 Other", "6 Export...", "---", "4 Delete..." } },
        { "writable bank", bankRow ("Mine"), { "5 New Folder", "2 Rename", "6 Export...", "---", "4 Delete Bank..." } },
        { "factory preset", presetRow ("Factory", "F/Calm"),
          { "1 Load", "2 Rename (disabled)", "3 Duplicate (disabled)", "Copy To >", "  101 Mine", "  102 Other",
            "6 Export...", "---", "4 Delete... (disabled)" } },
        { "factory bank", bankRow ("Factory"),
          { "5 New Folder (disabled)", "2 Rename (disabled)", "6 Export...", "---", "4 Delete Bank... (disabled)" } },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.row, nullptr) << c.what;
        rightClick (*c.row);
        ASSERT_EQ (ui.menus.size(), 1u) << c.what;
        EXPECT_EQ (menuLines (ui.menus.front().menu), c.menu) << c.what;
        // Opening the menu also selects the right-clicked row.
        EXPECT_EQ (selectedRow(), c.row) << c.what;
        ui.answerMenu (0); // dismissed: nothing
        // A dismissed menu must leave behind no message, confirmation or file chooser.
        EXPECT_TRUE (ui.messages.empty() && ui.confirmations.empty() && ui.choosers.empty()) << c.what;
    }

    // With no other writable bank there is nothing to copy to.
    juce::String error;
    // With Other gone the only writable bank is Mine itself, so Copy To vanishes rather than
    // showing an empty sub-menu.
    ASSERT_TRUE (store().deleteBank (bankNamed ("Other"), error)) << error;
    // The store was changed directly, so the tree is rebuilt and rows are looked up again after
    // it.
    browser->rebuildTree();
    rightClick (*presetRow ("Mine", "Pads/Lead"));
    EXPECT_EQ (menuLines (ui.menus.front().menu),
               (Lines { "1 Load", "2 Rename", "3 Duplicate", "6 Export...", "---", "4 Delete..." }));
}

// Duplicate and Copy To keep the name or path, made unique by the store, select the copy and
// do not count as a change of the presets the editor shows.
TEST_F (BrowserFixture, DuplicateAndCopyToKeepTheNameMadeUnique)
{
    struct Case
    {
        const char* what;
        int kind;
        const char* name;
        int id;
        Lines mine, other;
        const char* selectedBank;
        const char* selected;
    };

    // No factory bank here, so Mine is 0 and Other is 1, and 101 copies to Other. "Pads/Lead 2"
    // appears because the name was already taken in the target. The Pads/Deep folder keeps its
    // path because Other has no such folder.
    const Case cases[] = {
        { "duplicate preset", PmItem::presetKind, "Pads/Lead", 3, { "Pads/Lead", "Pads/Deep/Low", "Pads/Lead 2" }, { "Pads/Lead" }, "Mine", "Pads/Lead 2" },
        { "duplicate folder", PmItem::folderKind, "Pads", 3,
          { "Pads/Lead", "Pads/Deep/Low", "Pads 2/Lead", "Pads 2/Deep/Low" }, { "Pads/Lead" }, "Mine", "Pads 2" },
        { "copy preset", PmItem::presetKind, "Pads/Lead", 101, { "Pads/Lead", "Pads/Deep/Low" }, { "Pads/Lead", "Pads/Lead 2" }, "Other", "Pads/Lead 2" },
        { "copy folder", PmItem::folderKind, "Pads/Deep", 101, { "Pads/Lead", "Pads/Deep/Low" }, { "Pads/Lead", "Pads/Deep/Low" }, "Other", "Pads/Deep" },
    };

    for (const auto& c : cases)
    {
        writeBank ("Mine", { "Pads/Lead", "Pads/Deep/Low" });
        writeBank ("Other", { "Pads/Lead" });
        start();
        int changes = 0;
        browser->onPresetsChanged = [&] { ++changes; };

        // The cast gives both branches of the conditional one pointer type.
        PmItem* row = c.kind == PmItem::presetKind ? (PmItem*) presetRow ("Mine", c.name) : folderRow ("Mine", c.name);
        rightClick (*row);
        ui.answerMenu (c.id);

        EXPECT_EQ (storedPresets ("Mine"), c.mine) << c.what;
        EXPECT_EQ (storedPresets ("Other"), c.other) << c.what;
        ASSERT_NE (selectedRow(), nullptr) << c.what;
        EXPECT_EQ (selectedRow()->getBank().name, c.selectedBank) << c.what;
        EXPECT_EQ (selectedRow()->getName(), c.selected) << c.what;
        // Copies add presets but leave the presets the editor shows unchanged, so onPresetsChanged
        // must not fire.
        EXPECT_EQ (changes, 0) << c.what;
        EXPECT_TRUE (ui.messages.empty()) << c.what;
        // Resets the fixture so the next case writes and starts from scratch.
        TearDown();
    }
}

TEST_F (BrowserFixture, MenuCommandsReachLoadRenameDeleteAndExport)
{
    writeBank ("Mine", { "Pads/Lead" });
    start();

    rightClick (*presetRow ("Mine", "Pads/Lead"));
    // Id 1 is Load.
    ui.answerMenu (1);
    EXPECT_EQ (processor->getCurrentPresetName(), "Pads/Lead");

    rightClick (*folderRow ("Mine", "Pads"));
    // Id 2 opens the inline rename on the folder; endRename(false) closes it without applying.
    ui.answerMenu (2);
    ASSERT_NE (browser->getRenameEditor(), nullptr);
    EXPECT_EQ (browser->getRenameTarget(), folderRow ("Mine", "Pads"));
    browser->endRename (false);

    rightClick (*bankRow ("Mine"));
    ui.answerMenu (2);
    EXPECT_EQ (browser->getRenameTarget(), bankRow ("Mine"));
    browser->endRename (false);

    rightClick (*bankRow ("Mine"));
    // Id 4 on a bank asks for confirmation first; answering false keeps the bank.
    ui.answerMenu (4);
    ASSERT_EQ (ui.confirmations.size(), 1u);
    EXPECT_EQ (ui.confirmations.front().title, "Delete Bank");
    ui.answerConfirmation (false);

    rightClick (*presetRow ("Mine", "Pads/Lead"));
    ui.answerMenu (6);
    ASSERT_EQ (ui.choosers.size(), 1u);
    EXPECT_EQ (ui.choosers.front().request.title, "Export presets");
    // An empty chooser answer cancels the export, and the store is left as it was.
    ui.answerChooser ({});
    EXPECT_EQ (storedPresets ("Mine"), (Lines { "Pads/Lead" }));
}

// "New Folder" names the folder "New Folder" (made unique) below the bank or folder, then
// selects it and opens its rename.
TEST_F (BrowserFixture, NewFolderMakesAUniqueFolderAndOpensItsRename)
{
    writeBank ("Factory", { "Calm" }, {}, true);
    // With a preset already named "New Folder", the first new folder at bank level becomes "New
    // Folder 2", and each later one takes the next free number. Under Pads there is no clash, so
    // the plain name is used there first.
    writeBank ("Mine", { "Pads/Lead", "New Folder" }); // a preset already has the plain name
    start();

    struct Case
    {
        const char* what;
        std::function<void()> act;
        const char* folder;
    };

    // The button acts where the selected row is: a preset's folder, or Mine's top level when the
    // selection is a factory row or nothing at all.
    const Case cases[] = {
        { "bank menu", [this] { rightClick (*bankRow ("Mine")); ui.answerMenu (5); }, "New Folder 2" },
        { "bank menu again", [this] { rightClick (*bankRow ("Mine")); ui.answerMenu (5); }, "New Folder 3" },
        { "folder menu", [this] { rightClick (*folderRow ("Mine", "Pads")); ui.answerMenu (5); }, "Pads/New Folder" },
        { "button on a preset", [this] { click (*presetRow ("Mine", "Pads/Lead")); browser->newFolderClicked(); }, "Pads/New Folder 2" },
        { "button on a factory row", [this] { click (*presetRow ("Factory", "Calm")); browser->newFolderClicked(); }, "New Folder 4" },
        { "button with nothing selected", [this] { browser->getTree().clearSelectedItems(); browser->newFolderClicked(); }, "New Folder 5" },
    };

    browser->getSearchBox().setText ("Lead", false); // emptied so the new folder shows

    for (const auto& c : cases)
    {
        c.act();
        EXPECT_TRUE (reread()->folderExists (bankNamed ("Mine"), c.folder)) << c.what;
        EXPECT_TRUE (browser->getSearchBox().getText().isEmpty()) << c.what;
        // The rename opens later than the command, so the loop pumps until its editor exists.
        ASSERT_TRUE (pumpUntil ([&] { return browser->getRenameEditor() != nullptr; })) << c.what;
        ASSERT_NE (selectedRow(), nullptr) << c.what;
        EXPECT_EQ (selectedRow()->getName(), c.folder) << c.what;
        EXPECT_EQ (browser->getRenameTarget(), selectedRow()) << c.what;
        browser->endRename (false);
    }

    EXPECT_TRUE (ui.messages.empty());
}

TEST_F (BrowserFixture, NewFolderWithoutAWritableBankMakesMyPresets)
{
    writeBank ("Factory", { "Calm" }, {}, true);
    start();
    juce::String error;
    // start() had made "My Presets"; removing it leaves only the read-only factory bank.
    ASSERT_TRUE (store().deleteBank (bankNamed ("My Presets"), error)) << error;
    browser->rebuildTree();

    // With no writable bank, the button first creates "My Presets" and then puts the folder in it.
    browser->newFolderClicked();
    EXPECT_TRUE (reread()->folderExists (bankNamed ("My Presets"), "New Folder"));

    // And when even that cannot be made, the store's reason.
    ASSERT_TRUE (store().deleteBank (bankNamed ("My Presets"), error)) << error;
    browser->rebuildTree();
    {
        // While the user folder is blocked the bank cannot be made, so the store's error text is
        // shown in an "Error" message.
        const BlockedFolder blocked (userPresets());
        browser->newFolderClicked();
    }
    ASSERT_EQ (ui.messages.size(), 1u);
    EXPECT_EQ (ui.messages.front().title, "Error");
    EXPECT_TRUE (ui.messages.front().text.isNotEmpty());
}

// A menu answered after the store changed underneath it acts on nothing the user did not see.
TEST_F (BrowserFixture, MenuAnswersForRowsTheStoreNoLongerHoldsDoNothing)
{
    // Snapshots every bank's presets and folders as reread from disk, so any write a stale answer
    // made would show up.
    const auto stored = [this]
    {
        juce::StringArray all;

        for (const auto* bank : { "Fourth", "Mine", "Other", "Third" })
            all.add (juce::String (bank) + ": " + storedPresets (bank).joinIntoString (",") + " / "
                     + reread()->getFolders (bankNamed (bank)).joinIntoString (","));

        return all;
    };

    struct Case
    {
        const char* what;
        int kind;
        const char* name;
        int id;
        std::function<void()> change; // what another instance does while the menu is open
    };

    // Banks in file order: Fourth 0, Mine 1, Other 2, Third 3.
    const Case cases[] = {
        { "preset moved up", PmItem::presetKind, "One", 3, [this] { juce::String e; store().deletePreset (1, 0, e); } },
        { "bank replaced at its index", PmItem::bankKind, "Mine", 5, [this] { juce::String e; store().deleteBank (1, e); } },
        { "folder gone", PmItem::folderKind, "Pads", 5, [this] { juce::String e; store().deleteFolder (1, "Pads", e); } },
        { "copy target replaced", PmItem::presetKind, "One", 102, [this] { juce::String e; store().deleteBank (2, e); } },
    };

    // Every case stales the row's indices. Deleting One moves Two to index 0, so Duplicate must
    // not copy Two. Deleting Mine puts Other at index 1, so New Folder must not land there.
    // Deleting Other puts Third at index 2, so copy id 102 must not write into Third.
    for (const auto& c : cases)
    {
        writeBank ("Fourth", { "Z" });
        writeBank ("Mine", { "One", "Two", "Pads/Three" });
        writeBank ("Other", { "X" });
        writeBank ("Third", { "Y" });
        start();
        ASSERT_EQ (bankNamed ("Mine"), 1);

        PmItem* row = c.kind == PmItem::presetKind   ? (PmItem*) presetRow ("Mine", c.name)
                      : c.kind == PmItem::folderKind ? (PmItem*) folderRow ("Mine", c.name)
                                                     : (PmItem*) bankRow ("Mine");
        rightClick (*row);
        // The change runs between opening the menu and answering it.
        c.change();
        const auto before = stored();
        ui.answerMenu (c.id);

        EXPECT_EQ (stored(), before) << c.what;
        EXPECT_TRUE (ui.messages.empty()) << c.what;
        // One's row disappears after the rebuild only when its bank was deleted or the preset
        // itself was, which is the id 3 case.
        EXPECT_EQ (presetRow ("Mine", "One") == nullptr, c.kind == PmItem::bankKind || c.id == 3) << c.what << ": rebuilt";
        TearDown();
    }
}

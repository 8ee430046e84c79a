/*
 * Tests of the preset browser's file actions: new bank, import, export and delete. Each test
 * writes bank files with writeBank, calls start() to build a browser over them, and triggers an
 * action by a button or a direct call. The fixture's `ui` holds every prompt, chooser,
 * confirmation, menu and message box the browser asks for, so a test answers them later and then
 * checks the files through reread() or storedPresets(). Table-driven tests call TearDown() after
 * each case, so the next case starts from freshly written banks. Several tests change the store or
 * destroy the browser before answering, and expect the late answer to write nothing.
 */
#include "browser/BrowserTestSupport.h"
#include "data/PlatformFiles.h"

namespace
{
using Lines = juce::StringArray;

// The display name and preset names of a bank file, read without the store.
struct ExportedBank
{
    // Taken from the bank's "display_name" meta property, or empty when the property is missing.
    juce::String displayName;
    Lines presets;
};

// Reads the file through StoredBank rather than the store, so the export checks see exactly what
// was written to that file.
ExportedBank readExport (const juce::File& file)
{
    const StoredBank stored (file);
    return { stored.meta.getProperty ("display_name", {}).toString(), stored.presetNames() };
}

// Its parameters are Cutoff and Resonance, where this suite's own presets use FilterCut. The
// import cases treat a bank made only of these as belonging to another plugin.
juce::var foreignPreset (const juce::String& name)
{
    return presetObject (name, { { "Cutoff", "0.5" }, { "Resonance", "0.1" } });
}
} // namespace

//==============================================================================
TEST_F (BrowserFixture, NewBankAsksForANameAndMakesOrFindsTheBank)
{
    writeBank ("Mine", { "Lead" });
    start();
    // The checks at the end expect this to stay at zero through every new-bank answer, including
    // the one that creates "Choirs".
    int changes = 0;
    browser->onPresetsChanged = [&] { ++changes; };

    // triggerClick only posts the click, so pump() is needed before the prompt appears in
    // ui.prompts.
    browser->findButton ("New Bank")->triggerClick();
    pump();
    ASSERT_EQ (ui.prompts.size(), 1u);
    const auto& prompt = ui.prompts.front().prompt;
    EXPECT_EQ (prompt.title, "New Bank");
    EXPECT_EQ (prompt.message, "Bank name:");
    EXPECT_EQ (prompt.initialText, "My Presets");
    EXPECT_EQ (prompt.okText, "OK");
    EXPECT_EQ (prompt.cancelText, "Cancel");
    EXPECT_EQ (prompt.icon, juce::MessageBoxIconType::NoIcon);
    // Neither Return nor Escape answers the prompt; only its buttons do.
    EXPECT_FALSE (prompt.okOnReturn || prompt.cancelOnEscape);

    // Surrounding spaces are trimmed: "  Choirs  " yields the row "Choirs" and the file
    // "Choirs.orv", and no row gets selected.
    ui.answerPrompt (true, "  Choirs  ");
    EXPECT_NE (bankRow ("Choirs"), nullptr);
    EXPECT_TRUE (userPresets().getChildFile ("Choirs.orv").existsAsFile());
    EXPECT_EQ (selectedRow(), nullptr);

    // The file of an existing bank: that bank, no error, no second one.
    browser->showNewBankDialog();
    // Naming the existing bank "Mine" leaves the count at two (Mine and Choirs), with no message.
    ui.answerPrompt (true, "Mine");
    EXPECT_EQ (reread()->getNumBanks(), 2);

    // A cancelled prompt and a name of only spaces both create nothing and show no message.
    browser->showNewBankDialog();
    ui.answerPrompt (false, "Never");
    browser->showNewBankDialog();
    ui.answerPrompt (true, "   ");
    EXPECT_EQ (reread()->getNumBanks(), 2);
    EXPECT_TRUE (ui.messages.empty());
    EXPECT_EQ (changes, 0);

    {
        // The failure is made while the BlockedFolder lives, and checked after it is gone: one
        // "Error" box with a warning icon and some text.
        const BlockedFolder blocked (userPresets());
        browser->showNewBankDialog();
        ui.answerPrompt (true, "Blocked");
    }
    ASSERT_EQ (ui.messages.size(), 1u);
    EXPECT_EQ (ui.messages.front().title, "Error");
    EXPECT_EQ (ui.messages.front().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (ui.messages.front().text.isNotEmpty());
}

//==============================================================================
TEST_F (BrowserFixture, ImportReportsEachFileAndDropsBanksOfOtherPlugins)
{
    // The source files are kept in their own folder under temp, apart from the user presets.
    const auto incoming = temp / "incoming";
    writeBankFile (incoming / "good.orv", "Good", { presetObject ("A", { { "FilterCut", "0.2" } }),
                                                    foreignPreset ("B") }); // one of ours is enough
    writeBankFile (incoming / "empty.orv", "Empty", {});
    writeBankFile (incoming / "foreign.orv", "Foreign", { foreignPreset ("X"), foreignPreset ("Y") });
    // A container with only a text item and no bank meta; the import reports it as "not a preset
    // bank".
    writeContainerOrFail (incoming / "nometa.orv", { makeTextItem ("something", "else") });

    struct Case
    {
        const char* what;
        Lines files;
        const char* report;
        juce::MessageBoxIconType icon;
        Lines banksAfter;
    };

    // Report layout: "Imported:" followed by one line per bank with its preset count, then a blank
    // line and one line per refused file. Any refusal gives a warning icon; all-successful imports
    // give an info icon.
    const Case cases[] = {
        { "one of three failing", { "good.orv", "nometa.orv", "empty.orv" },
          "Imported:\nGood (2 presets)\nEmpty (0 presets)\n\n\"nometa.orv\" is not a preset bank.",
          juce::MessageBoxIconType::WarningIcon, { "Mine", "Good", "Empty" } },
        { "all good", { "good.orv" }, "Imported:\nGood (2 presets)", juce::MessageBoxIconType::InfoIcon, { "Mine", "Good" } },
        { "another plugin's", { "foreign.orv" }, "\"foreign.orv\" holds presets for a different plugin.",
          juce::MessageBoxIconType::WarningIcon, { "Mine" } },
    };

    for (const auto& c : cases)
    {
        writeBank ("Mine", { "Lead" });
        start();

        browser->findButton ("Import...")->triggerClick();
        pump();
        ASSERT_EQ (ui.choosers.size(), 1u) << c.what;
        const auto& request = ui.choosers.front().request;
        EXPECT_EQ (request.title, "Import presets");
        EXPECT_EQ (request.patterns, "*.orv");
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::canSelectMultipleItems);
        // The chooser opens in the user's documents folder when it exists, otherwise at a
        // default-constructed File.
        EXPECT_EQ (request.initialFileOrDirectory, getUserDocumentsDir().isDirectory() ? getUserDocumentsDir() : juce::File());

        juce::Array<juce::File> chosen;

        for (const auto& name : c.files)
            chosen.add (incoming / name);

        ui.answerChooser (chosen);

        ASSERT_EQ (ui.messages.size(), 1u) << c.what;
        EXPECT_EQ (ui.messages.front().title, "Import") << c.what;
        EXPECT_EQ (ui.messages.front().text, c.report) << c.what;
        EXPECT_EQ (ui.messages.front().icon, c.icon) << c.what;

        Lines banks;
        const auto stored = reread();

        for (int b = 0; b < stored->getNumBanks(); ++b)
            banks.add (stored->getBankName (b));

        // Both lists are sorted before comparing, so the check does not depend on the order in
        // which the store lists banks.
        banks.sort (false);
        auto expected = c.banksAfter;
        expected.sort (false);
        EXPECT_EQ (banks, expected) << c.what;
        // The foreign bank never becomes a row, even in the case where it is the only file chosen.
        EXPECT_TRUE (bankRow ("Foreign") == nullptr) << c.what;

        ui.messages.clear();
        TearDown();
        // Removes the imported bank files, so the next case starts with only "Mine".
        userPresets().deleteRecursively();
    }

    // Cancelled: nothing at all.
    writeBank ("Mine", { "Lead" });
    start();
    browser->chooseImportFiles();
    // An empty answer is a cancelled chooser.
    ui.answerChooser ({});
    EXPECT_TRUE (ui.messages.empty());
}

//==============================================================================
TEST_F (BrowserFixture, ExportWritesTheItemUnderItsOwnLastSegment)
{
    struct Case
    {
        const char* what;
        int kind;
        const char* name;
        const char* displayName;
        Lines exported;
    };

    // The file's display name is the last segment of the row's name, and presets keep their paths
    // relative to the exported item. For example, folder "A/B" exports as bank "B" holding
    // "B/Lead" and "B/x", while preset "A/B/Lead" exports simply as "Lead".
    const Case cases[] = {
        { "top-level preset", PmItem::presetKind, "Lead", "Lead", { "Lead" } },
        { "preset in folders", PmItem::presetKind, "A/B/Lead", "Lead", { "Lead" } },
        { "inner folder", PmItem::folderKind, "A/B", "B", { "B/Lead", "B/x" } },
        { "top-level folder", PmItem::folderKind, "A", "A", { "A/B/Lead", "A/B/x", "A/y" } },
        { "bank", PmItem::bankKind, "Mine", "Mine", { "Lead", "A/B/Lead", "A/B/x", "A/y" } },
    };

    // "Empty" is a folder with no presets; it is only used by the checks after the loop.
    writeBank ("Mine", { "Lead", "A/B/Lead", "A/B/x", "A/y" }, { "Empty" });
    start();
    const auto out = temp / "out";
    out.createDirectory();

    for (const auto& c : cases)
    {
        PmItem* row = c.kind == PmItem::presetKind   ? (PmItem*) presetRow ("Mine", c.name)
                      : c.kind == PmItem::folderKind ? (PmItem*) folderRow ("Mine", c.name)
                                                     : (PmItem*) bankRow ("Mine");
        click (*row);
        browser->findButton ("Export...")->triggerClick();
        pump();

        ASSERT_EQ (ui.choosers.size(), 1u) << c.what;
        const auto& request = ui.choosers.front().request;
        EXPECT_EQ (request.title, "Export presets");
        EXPECT_EQ (request.patterns, "*.orv");
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting);
        const auto documents = getUserDocumentsDir();
        // The suggested file is the display name plus ".orv" inside documents, for example "B.orv"
        // for folder "A/B".
        EXPECT_EQ (request.initialFileOrDirectory,
                   documents.isDirectory() ? documents.getChildFile (juce::String (c.displayName) + ".orv") : juce::File());

        // One output file per case, named from the case with underscores and given no extension.
        const auto target = out / (juce::String (c.what).replaceCharacter (' ', '_'));
        ui.answerChooser ({ target }); // no extension: it gets ".orv"

        const auto written = readExport (target.withFileExtension (".orv"));
        EXPECT_EQ (written.displayName, c.displayName) << c.what;
        EXPECT_EQ (written.presets, c.exported) << c.what;
        EXPECT_TRUE (ui.messages.empty()) << c.what;
    }

    // Nothing to export: said so, no chooser.
    click (*folderRow ("Mine", "Empty"));
    browser->exportSelected();
    browser->getTree().clearSelectedItems();
    browser->exportSelected();
    EXPECT_TRUE (ui.choosers.empty());
    ASSERT_EQ (ui.messages.size(), 2u);
    EXPECT_EQ (ui.messages[0].title, "Export");
    EXPECT_EQ (ui.messages[0].text, "\"Empty\" has no presets to export.");
    EXPECT_EQ (ui.messages[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (ui.messages[1].text, "Select a bank, folder or preset to export.");
    EXPECT_EQ (ui.messages[1].icon, juce::MessageBoxIconType::InfoIcon);
}

TEST_F (BrowserFixture, ExportAsksBeforeReplacingAFileTheChooserDidNotNameAndRefusesHeldBanks)
{
    writeBank ("Mine", { "Lead" });
    writeBank ("Other", { "X" });
    start();
    const auto out = temp / "out";
    out.createDirectory();
    (out / "clash.orv").replaceWithText ("keep me");

    // Always exports "Mine" preset 0 under the name "Lead", and expects exactly one chooser to be
    // pending.
    const auto exportLeadTo = [this] (const juce::File& file)
    {
        browser->chooseExportFile (PmItem::presetKind, bankNamed ("Mine"), 0, "Lead");
        ASSERT_EQ (ui.choosers.size(), 1u);
        ui.answerChooser ({ file });
    };

    // "clash" becomes "clash.orv", which the chooser never warned about.
    exportLeadTo (out / "clash");
    ASSERT_EQ (ui.confirmations.size(), 1u);
    EXPECT_EQ (ui.confirmations.front().title, "Export");
    EXPECT_EQ (ui.confirmations.front().text, "\"clash.orv\" already exists.  Do you want to replace it?");
    EXPECT_EQ (ui.confirmations.front().okText, "Replace");
    // Declining leaves the old text in place.
    ui.answerConfirmation (false);
    EXPECT_EQ ((out / "clash.orv").loadFileAsString(), "keep me");

    exportLeadTo (out / "clash");
    // Accepting replaces the file with a bank holding "Lead".
    ui.answerConfirmation (true);
    EXPECT_EQ (readExport (out / "clash.orv").presets, (Lines { "Lead" }));

    // The file of a bank the store holds, and a folder that is not there: "Export failed".
    const auto otherBytes = (userPresets() / "Other.orv").loadFileAsString();

    // Both targets already carry ".orv", so no replace question is asked. Writing over the file of
    // a bank the store holds and writing into a folder that does not exist both end in an "Export
    // failed" warning.
    for (const auto& target : { userPresets() / "Other.orv", temp / "missing" / "x.orv" })
    {
        exportLeadTo (target);
        ASSERT_EQ (ui.messages.size(), 1u) << target.getFullPathName();
        EXPECT_EQ (ui.messages.front().title, "Export failed");
        EXPECT_EQ (ui.messages.front().icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE (ui.messages.front().text.isNotEmpty());
        ui.messages.clear();
    }

    // The held bank's file is unchanged byte for byte, and the store still lists its preset.
    EXPECT_EQ ((userPresets() / "Other.orv").loadFileAsString(), otherBytes);
    EXPECT_EQ (storedPresets ("Other"), (Lines { "X" }));
    EXPECT_TRUE (ui.confirmations.empty());

    // Answered after the preset moved on: nothing is written. A later chooser replaces an
    // earlier one, whose answer then counts for nothing.
    browser->chooseExportFile (PmItem::presetKind, bankNamed ("Mine"), 0, "Lead");
    juce::String error;
    // Index 0 now names "Moved", so the pending request for "Lead" no longer matches anything.
    store().renamePreset (bankNamed ("Mine"), 0, "Moved", error);
    ui.answerChooser ({ out / "stale.orv" });
    EXPECT_FALSE ((out / "stale.orv").exists());

    // Two choosers are pending. The first answer goes to the import's chooser, which the export's
    // replaced, so it shows nothing; the second answer writes the export.
    browser->chooseImportFiles();
    browser->chooseExportFile (PmItem::presetKind, bankNamed ("Mine"), 0, "Moved");
    ui.answerChooser ({ out / "first.orv" }); // the import's: replaced
    EXPECT_TRUE (ui.messages.empty());
    ui.answerChooser ({ out / "second.orv" });
    EXPECT_TRUE ((out / "second.orv").existsAsFile());
}

//==============================================================================
TEST_F (BrowserFixture, DeleteConfirmationsSayWhatGoesAndDeleteOnlyOnDelete)
{
    struct Case
    {
        const char* what;
        int kind;
        const char* name;
        const char* title;
        const char* text;
        Lines mineAfter; // "gone" when the bank is gone
    };

    // Deleting folder "Pads" removes "Pads/Warm" and "Pads/Deep/Low" but keeps "Padsy". The folder
    // is matched by whole path segment, not by name prefix, and the box counts the 2 presets
    // inside it.
    const Case cases[] = {
        { "preset", PmItem::presetKind, "Pads/Warm", "Delete Preset", "Delete \"Pads/Warm\"?  This cannot be undone.",
          { "Lead", "Pads/Deep/Low", "Padsy" } },
        { "folder", PmItem::folderKind, "Pads", "Delete Folder",
          "Delete folder \"Pads\" and the 2 preset(s) inside it?  This cannot be undone.", { "Lead", "Padsy" } },
        { "bank", PmItem::bankKind, "Mine", "Delete Bank",
          "Delete bank \"Mine\" and all its presets?\nThe bank file is moved to the recycle bin when possible.", { "gone" } },
    };

    for (const auto& c : cases)
    {
        writeBank ("Mine", { "Lead", "Pads/Warm", "Pads/Deep/Low", "Padsy" });
        writeBank ("Other", { "X" });
        start();
        int changes = 0;
        browser->onPresetsChanged = [&] { ++changes; };

        const auto select = [&]
        {
            PmItem* row = c.kind == PmItem::presetKind   ? (PmItem*) presetRow ("Mine", c.name)
                          : c.kind == PmItem::folderKind ? (PmItem*) folderRow ("Mine", c.name)
                                                         : (PmItem*) bankRow ("Mine");
            click (*row);
        };

        select();
        browser->findButton ("Delete")->triggerClick();
        pump();
        ASSERT_EQ (ui.confirmations.size(), 1u) << c.what;
        const auto& box = ui.confirmations.front();
        EXPECT_EQ (box.title, c.title);
        EXPECT_EQ (box.text, c.text);
        EXPECT_EQ (box.okText, "Delete");
        EXPECT_EQ (box.cancelText, "Cancel");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);

        // Cancelling deletes nothing and sends no change notice.
        ui.answerConfirmation (false);
        EXPECT_EQ (storedPresets ("Mine"), (Lines { "Lead", "Pads/Warm", "Pads/Deep/Low", "Padsy" })) << c.what;
        EXPECT_EQ (changes, 0);

        select();
        // The second round calls deleteSelected() directly instead of using the button; it asks
        // the same question, which this time is accepted.
        browser->deleteSelected();
        ui.answerConfirmation (true);
        // A gone bank shows as "gone" only when "Mine" cannot be found and only "Other" remains.
        const auto after = bankNamed ("Mine") < 0 && reread()->getNumBanks() == 1 ? Lines { "gone" } : storedPresets ("Mine");
        EXPECT_EQ (after, c.mineAfter) << c.what;
        EXPECT_EQ (storedPresets ("Other"), (Lines { "X" })) << c.what;
        EXPECT_EQ (changes, 1) << c.what;
        EXPECT_TRUE (ui.messages.empty()) << c.what;
        TearDown();
    }
}

// The browser stays usable behind a confirmation, and other instances change the store too:
// an answer deletes only what the box named.
TEST_F (BrowserFixture, StaleDeleteAnswersDeleteNothing)
{
    const auto everything = [this]
    {
        const auto stored = reread();
        juce::StringArray all;

        for (int b = 0; b < stored->getNumBanks(); ++b)
            all.add (stored->getBankName (b) + ": " + presetNamesOf (*stored, stored->getBankName (b)).joinIntoString (",")
                     + " / " + stored->getFolders (b).joinIntoString (","));

        return all;
    };

    struct Case
    {
        const char* what;
        std::function<void (BrowserFixture&)> open, change;
    };

    // Files in name order: "A.orv" (A Bank), "B.orv" and "C.orv" (both show "Same").
    const Case cases[] = {
        { "preset replaced at its index", [] (BrowserFixture& f) { f.browser->confirmDeletePreset (0, 0, "One"); },
          [] (BrowserFixture& f) { juce::String e; f.store().deletePreset (0, 0, e); } },
        { "folder of a bank that moved", [] (BrowserFixture& f) { f.browser->confirmDeleteFolder (1, "Pads"); },
          [] (BrowserFixture& f) { juce::String e; f.store().deleteBank (1, e); } },
        { "bank replaced by one of the same name", [] (BrowserFixture& f) { f.browser->confirmDeleteBank (1, "Same"); },
          [] (BrowserFixture& f) { juce::String e; f.store().deleteBank (1, e); } },
    };

    // The fifth argument names the file, so banks load in the order A, B, C, and both B and C
    // display "Same".
    for (const auto& c : cases)
    {
        writeBank ("A Bank", { "One", "Two" }, {}, false, "A");
        writeBank ("Same", { "Pads/x" }, {}, false, "B");
        writeBank ("Same", { "Pads/y" }, {}, false, "C");
        start();

        // Each case opens a confirmation and then changes the store before answering. Deleting
        // preset 0 moves "Two" to index 0; deleting bank 1 moves C's "Same", which also has a
        // "Pads" folder, to index 1. An answer matched by index alone would hit the wrong item.
        c.open (*this);
        c.change (*this);
        // Captured after the change, so only the answer's own effect is compared.
        const auto before = everything();
        ui.answerConfirmation (true);

        EXPECT_EQ (everything(), before) << c.what;
        EXPECT_TRUE (ui.messages.empty()) << c.what;
        TearDown();
    }
}

TEST_F (BrowserFixture, DeletingTheCurrentPresetsFolderForgetsItAndAnyOtherKeepsIt)
{
    writeBank ("Mine", { "Pads/Warm", "Keys/Soft" });
    start();
    ASSERT_TRUE (processor->loadPreset (0, 0));

    // Deleting "Keys" removes "Keys/Soft" only, so the loaded "Pads/Warm" is still the current
    // preset at index 0.
    browser->confirmDeleteFolder (0, "Keys");
    ui.answerConfirmation (true);
    EXPECT_EQ (processor->getCurrentPresetName(), "Pads/Warm");
    EXPECT_TRUE (browser->isCurrentPreset (0, 0));

    browser->confirmDeleteFolder (0, "Pads");
    ui.answerConfirmation (true);
    // Deleting the folder of the loaded preset clears its bank name and preset name, and sets the
    // bank index to -1.
    EXPECT_EQ (processor->getCurrentBankName(), "");
    EXPECT_EQ (processor->getCurrentPresetName(), "");
    EXPECT_EQ (processor->getCurrentBankIndex(), -1);
}

TEST_F (BrowserFixture, ADeleteTheStoreCannotWriteShowsItsMessage)
{
    writeBank ("Mine", { "Lead", "Bass" });
    start();

    browser->confirmDeletePreset (0, 0, "Lead");
    {
        const BlockedFolder blocked (userPresets());
        // The answer is given while the BlockedFolder lives, so the store's write fails and a
        // warning box reports it.
        ui.answerConfirmation (true);
    }

    ASSERT_EQ (ui.messages.size(), 1u);
    EXPECT_EQ (ui.messages.front().title, "Preset Manager");
    EXPECT_EQ (ui.messages.front().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (ui.messages.front().text.isNotEmpty());
    // The tree shows what the store now holds, whatever it kept of the failed change.
    Lines expected { "bank Mine" };

    // Expected rows are read back from the store itself, because the test does not fix how much of
    // the failed delete the store kept.
    for (const auto& name : presetNamesOf (store(), "Mine"))
        expected.add ("  preset " + name);

    EXPECT_EQ (treeLines(), expected);
}

// Every answer holds only a weak reference: once the browser is gone, answering does nothing.
TEST_F (BrowserFixture, AnswersAfterTheBrowserIsGoneDoNothing)
{
    writeBank ("Mine", { "Lead", "Pads/Warm" });
    start();

    // Opens one of each pending kind: a prompt, a confirmation, a chooser, a context menu from the
    // right-click, and a rename whose Return is posted rather than handled at once.
    browser->showNewBankDialog();
    browser->confirmDeletePreset (0, 0, "Lead");
    browser->chooseImportFiles();
    rightClick (*presetRow ("Mine", "Lead"));
    browser->beginRename (presetRow ("Mine", "Pads/Warm"));
    browser->getRenameEditor()->setText ("Renamed");
    browser->getRenameEditor()->onReturnKey(); // posted
    // Every pending answer outlives the browser from here on.
    browser.reset();

    ui.answerPrompt (true, "New One");
    ui.answerConfirmation (true);
    ui.answerChooser ({ temp / "nothing.orv" });
    ui.answerMenu (3);
    // Lets the posted rename message run, so its effect would show if it still reached the store.
    pump (50);

    EXPECT_EQ (storedPresets ("Mine"), (Lines { "Lead", "Pads/Warm" }));
    EXPECT_EQ (reread()->getNumBanks(), 1);
    EXPECT_TRUE (ui.messages.empty());
}

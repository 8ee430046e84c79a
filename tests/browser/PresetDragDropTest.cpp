#include "browser/BrowserTestSupport.h"
#include "browser/PresetDragDescription.h"

namespace
{
using Lines = juce::StringArray;

// A bank file whose second preset entry is not JSON: it lists fine and cannot be read.
void writeBankWithBrokenPreset (const juce::File& file, const juce::String& displayName)
{
    auto items = bankItems (displayName, { presetObject ("Fine", { { "FilterCut", "0.25" } }),
                                           presetObject ("Broken", { { "FilterCut", "0.25" } }) });
    items.getReference (2).data = juce::MemoryBlock ("{ not json", 10);
    file.getParentDirectory().createDirectory();
    writeContainerOrFail (file, items);
}
} // namespace

TEST (PresetDragDescription, RoundTripsRowsAndRejectsAnythingElse)
{
    PresetDragDescription parsed;

    ASSERT_TRUE (PresetDragDescription::parse (PresetDragDescription::makeFolder (2, "A/B"), parsed));
    EXPECT_TRUE (parsed.isFolder);
    EXPECT_EQ (parsed.bank, 2);
    EXPECT_EQ (parsed.path, "A/B");

    ASSERT_TRUE (PresetDragDescription::parse (PresetDragDescription::makePreset (1, 7), parsed));
    EXPECT_FALSE (parsed.isFolder);
    EXPECT_EQ (parsed.bank, 1);
    EXPECT_EQ (parsed.preset, 7);

    const auto description = PresetDragDescription::makeFolder (0, "X");
    EXPECT_EQ (description.getDynamicObject()->getProperties().getName (0).toString(), "type");
    EXPECT_EQ (description.getDynamicObject()->getProperties().getName (2).toString(), "path");

    for (const auto& bad : { juce::var(), juce::var ("preset"), PresetDragDescription::makeFolder (-1, "A"),
                             PresetDragDescription::makeFolder (0, {}), PresetDragDescription::makePreset (0, -1),
                             PresetDragDescription::makePreset (-1, 0),
                             juce::JSON::parse (R"({"type": "bank", "bank": 0, "path": "A"})"),
                             juce::JSON::parse (R"({"type": "preset", "bank": "0", "preset": 0})") })
        EXPECT_FALSE (PresetDragDescription::parse (bad, parsed)) << juce::JSON::toString (bad);
}

// Each drop on a fresh copy of the banks: what the rows accept, and what the files hold after.
TEST_F (BrowserFixture, DropsMoveOrCopyAsTheRulesSay)
{
    struct Case
    {
        const char* what;
        bool folder;
        const char* sourceBank;
        const char* source;
        const char* targetBank;
        const char* target; // folder path, or empty for the bank row
        bool copyKey;
        bool accepted;
        Lines mine, other, factory;
    };

    const Lines mine { "Lead", "Pads/Warm", "Pads/Deep/Low" }, other { "X" }, factory { "F/Calm" };

    const Case cases[] = {
        { "factory preset copies", false, "Factory", "F/Calm", "Mine", "", false, true, { "Lead", "Pads/Warm", "Pads/Deep/Low", "Calm" }, other, factory },
        { "factory folder copies", true, "Factory", "F", "Mine", "Pads", false, true, { "Lead", "Pads/Warm", "Pads/Deep/Low", "Pads/F/Calm" }, other, factory },
        { "folder into its sub-folder", true, "Mine", "Pads", "Mine", "Pads/Deep", false, false, mine, other, factory },
        { "folder into itself", true, "Mine", "Pads", "Mine", "Pads", true, false, mine, other, factory },
        { "folder where it lives", true, "Mine", "Pads/Deep", "Mine", "Pads", false, false, mine, other, factory },
        { "folder copy where it lives", true, "Mine", "Pads/Deep", "Mine", "Pads", true, true, { "Lead", "Pads/Warm", "Pads/Deep/Low", "Pads/Deep 2/Low" }, other, factory },
        { "folder to the top", true, "Mine", "Pads/Deep", "Mine", "", false, true, { "Lead", "Pads/Warm", "Deep/Low" }, other, factory },
        { "preset onto its folder", false, "Mine", "Pads/Warm", "Mine", "Pads", false, false, mine, other, factory },
        { "preset copy onto its folder", false, "Mine", "Pads/Warm", "Mine", "Pads", true, true, { "Lead", "Pads/Warm", "Pads/Deep/Low", "Pads/Warm 2" }, other, factory },
        { "preset into a folder", false, "Mine", "Lead", "Mine", "Pads/Deep", false, true, { "Pads/Deep/Lead", "Pads/Warm", "Pads/Deep/Low" }, other, factory },
        { "preset to another bank", false, "Mine", "Pads/Warm", "Other", "", false, true, { "Lead", "Pads/Deep/Low" }, { "X", "Warm" }, factory },
        { "preset copy to another bank", false, "Mine", "Lead", "Other", "", true, true, mine, { "X", "Lead" }, factory },
        { "folder to another bank", true, "Mine", "Pads", "Other", "", false, true, { "Lead" }, { "X", "Pads/Warm", "Pads/Deep/Low" }, factory },
        { "onto a factory bank", false, "Mine", "Lead", "Factory", "", true, false, mine, other, factory },
    };

    for (const auto& c : cases)
    {
        writeBank ("Factory", factory, {}, true);
        writeBank ("Mine", mine);
        writeBank ("Other", other);
        start();
        int changes = 0;
        browser->onPresetsChanged = [&] { ++changes; };

        PmItem* source = c.folder ? (PmItem*) folderRow (c.sourceBank, c.source) : presetRow (c.sourceBank, c.source);
        PmItem* target = juce::String (c.target).isEmpty() ? (PmItem*) bankRow (c.targetBank) : folderRow (c.targetBank, c.target);
        ASSERT_TRUE (source != nullptr && target != nullptr) << c.what;

        ui.modifiers = c.copyKey ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
        const juce::DragAndDropTarget::SourceDetails details (source->getDragSourceDescription(), &browser->getTree(), {});

        EXPECT_EQ (target->isInterestedInDragSource (details), c.accepted) << c.what;
        target->itemDropped (details, 0); // a refused drop does nothing even when it arrives

        EXPECT_EQ (storedPresets ("Mine"), c.mine) << c.what;
        EXPECT_EQ (storedPresets ("Other"), c.other) << c.what;
        EXPECT_EQ (storedPresets ("Factory"), c.factory) << c.what;
        EXPECT_EQ (changes, c.accepted ? 1 : 0) << c.what;
        EXPECT_TRUE (ui.messages.empty()) << c.what;

        if (c.accepted)
        {
            ASSERT_NE (selectedRow(), nullptr) << c.what;
            EXPECT_EQ (selectedRow()->getBank().name, c.targetBank) << c.what;
        }

        TearDown();
    }
}

// JUCE decides which row receives a drop: an open row that has children hands a drop on its
// lower part to its parent, and a drop the tree gives to its invisible root is refused.
TEST_F (BrowserFixture, DropsThroughTheTreesOwnRulesNeverReachTheRoot)
{
    writeBank ("Mine", { "Lead", "Pads/Warm" });
    start();
    auto& tree = browser->getTree();
    const auto description = presetRow ("Mine", "Lead")->getDragSourceDescription();

    // Over the open bank row: the root's, refused; nothing moves.
    const auto bankTop = bankRow ("Mine")->getItemPosition (true).getY();
    tree.itemDropped ({ description, &tree, { 60, bankTop + 15 } });
    EXPECT_EQ (storedPresets ("Mine"), (Lines { "Lead", "Pads/Warm" }));

    // Over the middle of the closed folder row: into the folder.
    folderRow ("Mine", "Pads")->setOpen (false);
    pump (50);
    const auto folderTop = folderRow ("Mine", "Pads")->getItemPosition (true).getY();
    tree.itemDropped ({ description, &tree, { 60, folderTop + 10 } });
    EXPECT_EQ (storedPresets ("Mine"), (Lines { "Pads/Lead", "Pads/Warm" })); // renamed in place
}

// The current preset is held by names: a drop that moves it, or its folder, takes the host's
// record along; one the store refuses leaves it where it was.
TEST_F (BrowserFixture, TheCurrentPresetFollowsAMoveAndSurvivesARefusedOne)
{
    writeBank ("Mine", { "Pads/Lead", "Solo" });
    writeBankWithBrokenPreset (userPresets() / "Other.orv", "Other");
    start();
    ASSERT_TRUE (processor->loadPreset (bankNamed ("Mine"), 0));

    const auto drop = [this] (PmItem* source, PmItem* target)
    {
        const juce::DragAndDropTarget::SourceDetails details (source->getDragSourceDescription(), &browser->getTree(), {});
        ASSERT_TRUE (target->isInterestedInDragSource (details));
        target->itemDropped (details, 0);
    };

    drop (folderRow ("Mine", "Pads"), bankRow ("Other"));
    EXPECT_EQ (processor->getCurrentBankName(), "Other");
    EXPECT_EQ (processor->getCurrentPresetName(), "Pads/Lead");
    EXPECT_TRUE (browser->isCurrentPreset (bankNamed ("Other"), store().indexOfPreset (bankNamed ("Other"), "Pads/Lead")));
    EXPECT_EQ (storedPresets ("Mine"), (Lines { "Solo" }));

    drop (presetRow ("Other", "Pads/Lead"), bankRow ("Mine"));
    EXPECT_EQ (processor->getCurrentBankName(), "Mine");
    EXPECT_EQ (processor->getCurrentPresetName(), "Lead");

    // A preset the store cannot read is not copied, so the move deletes nothing and the host
    // keeps the preset it had.
    processor->setCurrentPresetByName ("Other", "Broken");
    drop (presetRow ("Other", "Broken"), bankRow ("Mine"));
    ASSERT_EQ (ui.messages.size(), 1u);
    EXPECT_EQ (ui.messages.front().title, "Preset Manager");
    EXPECT_EQ (ui.messages.front().text, "Cannot read source preset.");
    EXPECT_EQ (storedPresets ("Other"), (Lines { "Fine", "Broken" }));
    EXPECT_EQ (storedPresets ("Mine"), (Lines { "Solo", "Lead" }));
    EXPECT_EQ (processor->getCurrentBankName(), "Other");
    EXPECT_EQ (processor->getCurrentPresetName(), "Broken");
}

// Another instance's browser changed the shared store; this one has not been shown since.
// Acting on its old rows changes nothing and brings the tree up to date.
TEST_F (BrowserFixture, AStaleBrowserChangesNothing)
{
    const auto everything = [this]
    {
        const auto stored = reread();
        juce::StringArray all;

        for (int b = 0; b < stored->getNumBanks(); ++b)
            all.add (stored->getBankName (b) + ": " + presetNamesOf (*stored, stored->getBankName (b)).joinIntoString (","));

        return all;
    };

    const auto dropOnto = [] (BrowserFixture& f, PmItem* source, PmItem* target)
    {
        target->itemDropped ({ source->getDragSourceDescription(), &f.browser->getTree(), {} }, 0);
    };

    struct Case
    {
        const char* what;
        std::function<void (BrowserFixture&)> act;
    };

    // In the stale tree "One" (index 0) now names "Pads/P", and "B Bank" (index 1) "C Bank".
    const Case cases[] = {
        { "rename", [] (BrowserFixture& f) { f.browser->renameItem (*f.presetRow ("A Bank", "One"), "Renamed"); } },
        { "rename bank", [] (BrowserFixture& f) { f.browser->renameItem (*f.bankRow ("B Bank"), "Renamed"); } },
        { "load", [] (BrowserFixture& f) { f.click (*f.presetRow ("A Bank", "One"), 2); } },
        { "move preset", [dropOnto] (BrowserFixture& f) { dropOnto (f, f.presetRow ("A Bank", "One"), f.bankRow ("A Bank")); } },
        { "move onto a bank that moved", [dropOnto] (BrowserFixture& f) { dropOnto (f, f.folderRow ("A Bank", "Pads"), f.bankRow ("B Bank")); } },
        { "delete", [] (BrowserFixture& f) { f.click (*f.presetRow ("A Bank", "One")); f.browser->deleteSelected(); } },
        { "export", [] (BrowserFixture& f) { f.click (*f.presetRow ("A Bank", "One")); f.browser->exportSelected(); } },
    };

    for (const auto& c : cases)
    {
        writeBank ("A Bank", { "One", "Pads/P" });
        writeBank ("B Bank", { "Three" });
        writeBank ("C Bank", { "Four" });
        start();
        OrvaneAudioProcessor second; // another instance in the same host: the same store
        PresetManagerComponent other (second);

        other.confirmDeletePreset (0, 0, "One");
        ui.answerConfirmation (true);
        other.confirmDeleteBank (1, "B Bank");
        ui.answerConfirmation (true);
        ASSERT_EQ (everything(), (Lines { "A Bank: Pads/P", "C Bank: Four" }));

        c.act (*this);
        pump();

        EXPECT_EQ (everything(), (Lines { "A Bank: Pads/P", "C Bank: Four" })) << c.what;
        EXPECT_EQ (processor->getCurrentPresetName(), "") << c.what;
        EXPECT_TRUE (ui.confirmations.empty() && ui.choosers.empty() && ui.messages.empty()) << c.what;
        EXPECT_EQ (presetRow ("A Bank", "One"), nullptr) << c.what << ": the tree was rebuilt";
        TearDown();
    }
}

// Save and New Folder in a stale tree write into the selected row's bank, found again by its
// name and file wherever it now stands; when that bank is gone they rebuild the tree, say so
// and write nothing (never into whichever bank took its place).
TEST_F (BrowserFixture, SaveAndNewFolderInAStaleTreeWriteOnlyIntoTheSelectedBank)
{
    // Every bank as a new instance would read it: its presets (a "*" marks one this browser
    // saved, which carries a chain) and its folders.
    const auto everything = [this]
    {
        const auto stored = reread();
        Lines all;

        for (int b = 0; b < stored->getNumBanks(); ++b)
        {
            Lines presets;

            for (int p = 0; p < stored->getPresetCount (b); ++p)
                presets.add (stored->getPresetName (b, p)
                             + (stored->getPresetParams (b, p).hasProperty ("__FX_CHAIN__") ? "*" : ""));

            all.add (stored->getBankName (b) + ": " + presets.joinIntoString (",") + " / "
                     + stored->getFolders (b).joinIntoString (","));
        }

        return all;
    };

    struct Case
    {
        const char* what;
        const char* deletedMeanwhile;
        bool newFolder;
        Lines stored;
        const char* message; // the box's title, or none
    };

    const Case cases[] = {
        { "save, its bank moved", "A Bank", false, { "B Bank: Two / ", "C Bank: Three,Two* / Pads" }, nullptr },
        { "save, its bank deleted", "C Bank", false, { "A Bank: One / ", "B Bank: Two / " }, "Save Preset" },
        { "new folder, its bank moved", "A Bank", true, { "B Bank: Two / ", "C Bank: Three / Pads,Pads/New Folder" }, nullptr },
        { "new folder, its bank deleted", "C Bank", true, { "A Bank: One / ", "B Bank: Two / " }, "Preset Manager" },
    };

    for (const auto& c : cases)
    {
        writeBank ("A Bank", { "One" });
        writeBank ("B Bank", { "Two" });
        writeBank ("C Bank", { "Three" }, { "Pads" });
        start();

        if (c.newFolder)
            click (*folderRow ("C Bank", "Pads"));
        else
            click (*bankRow ("C Bank"));

        OrvaneAudioProcessor second; // another instance in the same host: the same store
        juce::String error;
        ASSERT_TRUE (second.getPresetStore().deleteBank (bankNamed (c.deletedMeanwhile), error)) << error;

        if (c.newFolder)
            browser->newFolderClicked();
        else
            browser->savePreset ("Two");

        pump();

        EXPECT_EQ (everything(), c.stored) << c.what;

        if (c.message != nullptr)
        {
            EXPECT_EQ (ui.messages.size(), 1u) << c.what;
            EXPECT_EQ (ui.messages.empty() ? juce::String() : ui.messages.front().title, juce::String (c.message)) << c.what;
            EXPECT_EQ (bankRow (c.deletedMeanwhile), nullptr) << c.what << ": the tree was rebuilt";
            ui.messages.clear();
        }
        else
        {
            EXPECT_TRUE (ui.messages.empty()) << c.what;
        }

        TearDown();
    }
}

#pragma once

#include "browser/PmBankItem.h"
#include "browser/PmFolderItem.h"
#include "browser/PmPresetItem.h"
#include "browser/PresetManagerComponent.h"
#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"
#include "support/FakeUiServices.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>

// Puts a plain file where a folder was, for as long as it lives, so that nothing can be
// written into that folder (tests run as root, to whom read-only folders are no obstacle).
struct BlockedFolder
{
    explicit BlockedFolder (const juce::File& f) : folder (f), aside (f.getSiblingFile (f.getFileName() + ".aside"))
    {
        folder.moveFileTo (aside);
        folder.replaceWithText ("not a folder");
    }

    ~BlockedFolder()
    {
        folder.deleteFile();
        aside.moveFileTo (folder);
    }

    juce::File folder, aside;
};

// Bank files in a temporary factory and user folder, a real processor (whose store scans
// them), the browser on it, and dialogs answered by the test.
struct BrowserFixture : ::testing::Test
{
    juce::File factoryPresets() const { return temp / "factory" / "Presets"; }
    juce::File userPresets() const { return temp / "user" / "Presets"; }

    // A bank file named after its display name, in the user or the factory folder. Presets
    // carry one real parameter, so that an import sees them as this plug-in's.
    juce::File writeBank (const juce::String& displayName, const juce::StringArray& presets,
                          const juce::StringArray& folders = {}, bool factory = false,
                          const juce::String& fileStem = {})
    {
        juce::Array<juce::var> objects;

        for (const auto& name : presets)
            objects.add (presetObject (name, { { "FilterCut", "0.25" } }));

        const auto folder = factory ? factoryPresets() : userPresets();
        const auto file = folder / (fileStem.isNotEmpty() ? fileStem + ".orv" : PresetBank::fileNameFor (displayName));
        writeBankFile (file, displayName, objects, folders);
        return file;
    }

    // The processor (first of the process: it initialises the shared store) and its browser.
    void start()
    {
        processor = std::make_unique<OrvaneAudioProcessor>();
        browser = std::make_unique<PresetManagerComponent> (*processor);
    }

    SharedPresets& store() const { return processor->getPresetStore(); }

    int bankNamed (const juce::String& name) const
    {
        for (int b = 0; b < store().getNumBanks(); ++b)
            if (store().getBankName (b) == name)
                return b;

        return -1;
    }

    // What a new instance of the plug-in would read from the folders now.
    std::unique_ptr<SharedPresets> reread() const { return freshStore (factoryPresets(), userPresets()); }

    static juce::StringArray presetNamesOf (const SharedPresets& s, const juce::String& bankName)
    {
        juce::StringArray names;

        for (int b = 0; b < s.getNumBanks(); ++b)
            if (s.getBankName (b) == bankName)
                for (int p = 0; p < s.getPresetCount (b); ++p)
                    names.add (s.getPresetName (b, p));

        return names;
    }

    juce::StringArray storedPresets (const juce::String& bankName) const { return presetNamesOf (*reread(), bankName); }

    PmPresetItem* presetRow (const juce::String& bankName, const juce::String& fullName) const
    {
        return findRow<PmPresetItem> ([&] (PmItem& row) { return row.getBank().name == bankName && row.getName() == fullName; });
    }

    PmFolderItem* folderRow (const juce::String& bankName, const juce::String& path) const
    {
        return findRow<PmFolderItem> ([&] (PmItem& row) { return row.getBank().name == bankName && row.getName() == path; });
    }

    PmBankItem* bankRow (const juce::String& bankName) const
    {
        return findRow<PmBankItem> ([&] (PmItem& row) { return row.getName() == bankName; });
    }

    template <typename Row, typename Test>
    Row* findRow (Test&& test) const
    {
        Row* found = nullptr;
        forEachRow ([&] (PmItem& row, int)
                    {
                        if (auto* typed = dynamic_cast<Row*> (&row); typed != nullptr && found == nullptr && test (row))
                            found = typed;
                    });
        return found;
    }

    template <typename Visit>
    void forEachRow (Visit&& visit) const
    {
        std::function<void (juce::TreeViewItem*, int)> walk = [&] (juce::TreeViewItem* parent, int depth)
        {
            for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
            {
                if (auto* row = dynamic_cast<PmItem*> (parent->getSubItem (i)))
                    visit (*row, depth);

                walk (parent->getSubItem (i), depth + 1);
            }
        };
        walk (browser->getTree().getRootItem(), 0);
    }

    // Every row, indented by depth: "bank Name", "folder A/B", "preset A/B/x".
    juce::StringArray treeLines() const
    {
        static const char* kinds[] = { "bank", "folder", "preset" };
        juce::StringArray lines;
        forEachRow ([&] (PmItem& row, int depth)
                    { lines.add (juce::String::repeatedString ("  ", depth) + kinds[row.getKind()] + " " + row.getName()); });
        return lines;
    }

    PmItem* selectedRow() const { return browser->getFirstSelectedItem(); }

    // Mouse presses through the tree's own content component, as a real click arrives: JUCE
    // selects the row and calls its itemClicked (or itemDoubleClicked).
    juce::Component& treeContent() const { return *browser->getTree().getViewport()->getViewedComponent(); }

    static juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &c, &c, now, p, now, clicks, false);
    }

    void click (PmItem& row, int clicks = 1, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) const
    {
        auto& content = treeContent();
        const auto pos = row.getItemPosition (false).toFloat();
        const juce::Point<float> at (pos.getX() + 40.0f, pos.getY() + 10.0f); // the height spans the sub-rows
        content.mouseDown (eventOn (content, at, mods, clicks));
        content.mouseUp (eventOn (content, at, mods.withoutMouseButtons(), clicks));

        if (clicks == 2)
            content.mouseDoubleClick (eventOn (content, at, mods.withoutMouseButtons(), clicks));
    }

    void rightClick (PmItem& row) const { click (row, 1, juce::ModifierKeys::rightButtonModifier); }

    // Runs the message loop until what was posted to it so far (a click, a text change, a
    // rename's commit) has arrived, however slow the machine, and for at least `ms`.
    static void pump (int ms = 20)
    {
        waiting::pumpPosted();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    template <typename Condition>
    static bool pumpUntil (Condition&& condition, int limitMs = waiting::patientMs)
    {
        return waiting::pumpUntil (condition, limitMs);
    }

    TempFolder temp;
    ScopedResourceRoots roots { temp / "factory", temp / "user" };
    FakeUiServices ui;
    std::unique_ptr<OrvaneAudioProcessor> processor;
    std::unique_ptr<PresetManagerComponent> browser;

    void TearDown() override
    {
        browser.reset();
        processor.reset();
    }
};

// The ids, texts and states of a menu's items, sub-menus as "text >" followed by their items
// indented.
inline juce::StringArray menuLines (const juce::PopupMenu& menu, int depth = 0)
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto line = juce::String::repeatedString ("  ", depth);

        if (item.isSeparator)
            line += "---";
        else if (item.subMenu != nullptr)
            line += item.text + " >";
        else
            line += juce::String (item.itemID) + " " + item.text;

        if (! item.isSeparator && ! item.isEnabled)
            line += " (disabled)";

        if (item.isTicked)
            line += " (ticked)";

        lines.add (line);

        if (item.subMenu != nullptr)
            lines.addArray (menuLines (*item.subMenu, depth + 1));
    }

    return lines;
}

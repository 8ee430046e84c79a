#pragma once

#include "browser/BankIdentity.h"
#include "browser/PresetBrowserLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace orv
{
class PresetHost;
}

class PmItem;
class PmBankItem;
class PmFolderItem;
class PmPresetItem;
class SharedPresets;

// The preset browser: a search box, a tree of the shared store's banks with their folders and
// presets, a path row with Save, six action buttons and a hint. It reaches the processor only
// through orv::PresetHost and keeps no copy of the store: every change rebuilds the tree.
//
// Other plug-in instances change the same store, and this tree sees that only when it is
// rebuilt, so every action first checks that the store still holds what its row showed
// (the bank by name and file, the preset by name, the folder by path); when it does not, the
// tree is rebuilt and nothing else happens. Save and New Folder, which write under a name of
// their own, follow the selected bank to wherever it now stands and stop only when it is gone.
//
// Dialogs, choosers, menus, the click clock and the modifier keys go through orv::uiServices().
// Message thread only.
class PresetManagerComponent : public juce::Component,
                               public juce::DragAndDropContainer,
                               private juce::Timer
{
public:
    explicit PresetManagerComponent (orv::PresetHost& host);
    ~PresetManagerComponent() override;

    // Fired after the browser loads, saves, renames, moves, copies by drag or deletes presets.
    std::function<void()> onPresetsChanged;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    //==============================================================================
    // The tree, loading and saving.
    void rebuildTree();
    void loadPreset (int bankIndex, int presetIndex);
    void savePreset (const juce::String& text);
    void updatePathField();

    // Selects the first row of that bank and name (every other row deselected) and scrolls it
    // into view; none when there is no such row.
    PmPresetItem* selectPresetItem (int bankIndex, const juce::String& fullName);
    PmFolderItem* selectFolderItem (int bankIndex, const juce::String& folderPath);
    PmBankItem* findBankItem (int bankIndex);

    struct PresetIdentity
    {
        bool valid = false;
        juce::String bankName, presetName;
    };

    PresetIdentity currentPresetIdentity() const;
    void forgetDeletedCurrentPreset();
    void showStoreError (const juce::String& error);

    //==============================================================================
    // Editing in place.
    void beginRename (PmItem* item);
    void endRename (bool commit);
    void renameItem (PmItem& item, const juce::String& newSegment);

    // What a row's menu acts on, captured when it opens.
    struct ItemMenuTarget
    {
        int kind = 0, bankIndex = -1, presetIndex = -1;
        juce::String name;
        BankIdentity bank;
        std::map<int, BankIdentity> copyTargets; // "Copy To" banks by index, as listed
    };

    // The row menu of an item, and what its result callback acts on.
    std::pair<juce::PopupMenu, ItemMenuTarget> buildItemMenu (const PmItem& item) const;
    void showItemMenu (PmItem& item);
    void handleItemMenuResult (const ItemMenuTarget& target, int id);

    void newFolderClicked();
    void createFolder (int bankIndex, const juce::String& parentFolder);

    bool canAcceptDrop (int targetBank, const juce::String& targetPath,
                        const juce::DragAndDropTarget::SourceDetails& source);
    // By value: the target row that calls it is deleted by the rebuild that follows the drop.
    void handleDrop (int targetBank, juce::String targetPath, BankIdentity targetIdentity,
                     const juce::DragAndDropTarget::SourceDetails& source);

    //==============================================================================
    // Bank and file actions.
    void showNewBankDialog();
    void newBankDialogFinished (bool ok, const juce::String& text);
    void chooseImportFiles();
    void importFiles (const juce::Array<juce::File>& files);

    struct ExportRequest
    {
        int kind = 0, bankIndex = -1, presetIndex = -1;
        juce::String name;
        BankIdentity bank;
        juce::String prefix, displayName;
    };

    void exportSelected();
    void chooseExportFile (int kind, int bankIndex, int presetIndex, const juce::String& name);
    void exportToFile (const ExportRequest& request, const juce::File& chosen);

    void deleteSelected();
    void confirmDeletePreset (int bankIndex, int presetIndex, const juce::String& fullName);
    void confirmDeleteFolder (int bankIndex, const juce::String& folderPath);
    void confirmDeleteBank (int bankIndex, const juce::String& displayName);

    //==============================================================================
    // Called by the rows.
    void itemClicked (PmItem& item, const juce::MouseEvent& e);
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemSelectionChanged (PmItem& item, bool isNowSelected);
    void loadPresetItem (const PmPresetItem& item);
    bool isCurrentPreset (int bankIndex, int presetIndex) const;
    juce::Font getTreeFont() const;

    // Parts, for the window and tests.
    juce::TreeView& getTree() noexcept { return tree; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::TextEditor& getPathField() noexcept { return pathField; }
    juce::Label& getPathLabel() noexcept { return pathLabel; }
    juce::Label& getHintLabel() noexcept { return hintLabel; }
    juce::TextButton* findButton (const juce::String& text) noexcept;
    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.get(); }
    PmItem* getRenameTarget() const noexcept { return renameTarget; }
    PmItem* getPendingRenameItem() const noexcept { return pendingRenameItem; }
    PmItem* getFirstSelectedItem() const;

    static constexpr int slowClickMinMs = 600, slowClickMaxMs = 2500, renameDelayMs = 350;

    // The invisible root of the tree.
    class PmRootItem : public juce::TreeViewItem
    {
    public:
        bool mightContainSubItems() override { return true; }
        juce::String getUniqueName() const override { return "root"; }
        void paintItem (juce::Graphics&, int, int) override {}
    };

private:
    void timerCallback() override;

    SharedPresets& store() const;

    void addBankChildren (juce::TreeViewItem& parent, int bankIndex, bool writable, const BankIdentity& bank,
                          const juce::Array<std::pair<int, juce::String>>& presets, const juce::StringArray& folders,
                          const juce::String& prefix, bool atBankLevel);

    // Whether the store still holds what a row showed; when not, the tree is rebuilt.
    bool stillHolds (int kind, int bankIndex, int presetIndex, const juce::String& name, const BankIdentity& bank);

    // Gives the host the current preset's new names when the store now holds that preset, else
    // the old ones again.
    void followCurrentPreset (const PresetIdentity& before, const PresetIdentity& after);

    void duplicateOrCopy (const ItemMenuTarget& target, int destinationBank);

    // The first writable bank, else a default user bank made for it; -1 after telling the user
    // why there is none.
    int firstWritableBankOrDefault();

    // Where Save and New Folder write: the selected row's bank, found again by its name and
    // file, when it is writable; the first writable bank (or a default one) when the row's bank
    // is read-only or nothing is selected. When the row's bank is gone the tree is rebuilt,
    // the user told under `title`, and the index is -1.
    struct WriteTarget
    {
        int bankIndex = -1;
        bool isSelectedBank = false;
    };

    WriteTarget writeTargetForSelection (const juce::String& title);

    void confirmDeletePresetResult (int bankIndex, int presetIndex, const juce::String& fullName,
                                    const BankIdentity& bank);
    void confirmDeleteFolderResult (int bankIndex, const juce::String& folderPath, const BankIdentity& bank);
    void confirmDeleteBankResult (int bankIndex, const juce::String& displayName, const BankIdentity& bank);
    void afterDelete (const juce::String& error);

    void writeExport (const ExportRequest& request, const juce::File& target);

    orv::PresetHost& host;
    PresetBrowserLookAndFeel lookAndFeel; // outlives the children that use it

    juce::TextEditor searchBox;
    juce::TreeView tree;
    juce::Label pathLabel;
    juce::TextEditor pathField;
    juce::TextButton importButton { "Import..." }, exportButton { "Export..." }, saveButton { "Save" },
        loadButton { "Load" }, newFolderButton { "New Folder" }, newBankButton { "New Bank" },
        deleteButton { "Delete" };
    juce::Label hintLabel;

    std::unique_ptr<PmRootItem> rootItem;
    std::unique_ptr<juce::TextEditor> renameEditor;
    PmItem* renameTarget = nullptr;
    bool renameEnding = false;
    PmItem* lastClickedItem = nullptr;
    juce::uint32 lastClickTime = 0;
    PmItem* pendingRenameItem = nullptr;
    bool rebuilding = false;

    // Only the answer of the latest import or export chooser counts: starting a new one
    // replaces the one before.
    int chooserGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponent)
};

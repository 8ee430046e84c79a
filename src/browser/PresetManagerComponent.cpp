/*
 * Builds and runs the preset browser: a search box, a tree of banks, folders and presets, a path
 * field with Save, and six action buttons. rebuildTree discards every row and rebuilds from a
 * store snapshot, keeping openness, selection and scroll when no search is active. Actions check
 * through stillHolds or a bank identity that the store still matches the row, since another
 * instance may have changed it. Rename state, made of pendingRenameItem, lastClickedItem and the
 * timer, is cleared before every rebuild.
 */
#include "browser/PresetManagerComponent.h"

#include "browser/PmBankItem.h"
#include "browser/PmFolderItem.h"
#include "browser/PmPresetItem.h"
#include "browser/PresetBrowserColours.h"
#include "browser/PresetPaths.h"
#include "browser/PresetStoreSnapshot.h"
#include "data/PresetHost.h"
#include "data/SharedPresets.h"
#include "editor/SkinFont.h"
#include "editor/UiServices.h"

namespace
{
namespace Colours = PresetBrowserColours;

// Gives both the search box and the path field the same single-line, 12-point look in the palette.
void styleTextField (juce::TextEditor& field)
{
    field.setMultiLine (false);
    field.setFont (juce::Font (12.0f));
    field.setColour (juce::TextEditor::backgroundColourId, Colours::fieldBackground);
    field.setColour (juce::TextEditor::textColourId, Colours::fieldText);
    field.setColour (juce::TextEditor::outlineColourId, Colours::fieldOutline);
    field.setColour (juce::TextEditor::focusedOutlineColourId, Colours::fieldFocusedOutline);
    field.setColour (juce::TextEditor::highlightColourId, Colours::selectedRow);
    field.setColour (juce::TextEditor::highlightedTextColourId, Colours::fieldText);
    field.setColour (juce::CaretComponent::caretColourId, Colours::fieldText);
}

// Depth-first in display order: the first row of that kind the test accepts.
template <typename ItemType, typename Test>
ItemType* findRow (juce::TreeViewItem* parent, Test&& test)
{
    if (parent == nullptr)
        return nullptr;

    for (int i = 0; i < parent->getNumSubItems(); ++i)
    {
        auto* child = parent->getSubItem (i);

        // A row is tested before its children, so a matching parent wins. Rows of other types are
        // skipped but still searched below.
        if (auto* row = dynamic_cast<ItemType*> (child); row != nullptr && test (*row))
            return row;

        if (auto* found = findRow<ItemType> (child, test))
            return found;
    }

    return nullptr;
}

// deselectOthers is true, so any other selection is cleared; a null item leaves selection and
// scroll as they were.
void selectOnly (juce::TreeView& tree, juce::TreeViewItem* item)
{
    if (item != nullptr)
    {
        item->setSelected (true, true);
        tree.scrollToKeepItemVisible (item);
    }
}
} // namespace

PresetManagerComponent::PresetManagerComponent (orv::PresetHost& presetHost) : host (presetHost)
{
    // Reset to null in the destructor, before the lookAndFeel member is destroyed.
    setLookAndFeel (&lookAndFeel);
    styleTextField (searchBox);
    searchBox.setTextToShowWhenEmpty ("Search presets...", Colours::placeholder);
    // Each keystroke rebuilds with the new filter. Escape clears the text with notification, which
    // rebuilds again with no filter.
    searchBox.onTextChange = [this] { rebuildTree(); };
    searchBox.onEscapeKey = [this] { searchBox.setText ({}, true); };
    addAndMakeVisible (searchBox);

    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (true);
    tree.setMultiSelectEnabled (false);
    tree.setIndentSize (16);
    tree.setColour (juce::TreeView::backgroundColourId, Colours::treeBackground);
    tree.setColour (juce::TreeView::linesColourId, Colours::treeLines);
    tree.setColour (juce::TreeView::dragAndDropIndicatorColourId, Colours::dropIndicator);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, Colours::selectedRow);
    tree.getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, Colours::scrollThumb);
    tree.getViewport()->getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, Colours::scrollThumb);
    addAndMakeVisible (tree);

    pathLabel.setText ("Path:", juce::dontSendNotification);
    pathLabel.setColour (juce::Label::textColourId, Colours::pathLabel);
    pathLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (pathLabel);

    styleTextField (pathField);
    // Return in the field and the Save button both save under the trimmed text.
    pathField.onReturnKey = [this] { savePreset (pathField.getText().trim()); };
    addAndMakeVisible (pathField);

    // saveButton is styled with the others but sits in the path row, not in the six-cell row laid
    // out in resized.
    for (auto* button : { &importButton, &exportButton, &saveButton, &loadButton, &newFolderButton, &newBankButton,
                          &deleteButton })
    {
        button->setColour (juce::TextButton::buttonColourId, Colours::buttonFace);
        button->setColour (juce::TextButton::buttonOnColourId, Colours::buttonFace);
        button->setColour (juce::TextButton::textColourOffId, Colours::buttonText);
        button->setColour (juce::TextButton::textColourOnId, Colours::buttonText);
        addAndMakeVisible (*button);
    }

    saveButton.onClick = [this] { savePreset (pathField.getText().trim()); };
    // Acts only on a selected preset row; a bank or folder selection does nothing.
    loadButton.onClick = [this]
    {
        if (auto* preset = dynamic_cast<PmPresetItem*> (getFirstSelectedItem()))
            loadPresetItem (*preset);
    };
    newFolderButton.onClick = [this] { newFolderClicked(); };
    newBankButton.onClick = [this] { showNewBankDialog(); };
    importButton.onClick = [this] { chooseImportFiles(); };
    exportButton.onClick = [this] { exportSelected(); };
    deleteButton.onClick = [this] { deleteSelected(); };

    // The literal holds UTF-8 escapes, so it is read as UTF-8.
    hintLabel.setText (juce::String (juce::CharPointer_UTF8 ("Double-click loads  \xc2\xb7  drag moves  \xc2\xb7  "
                                                             "Ctrl/Shift-drag copies  \xc2\xb7  F2 or slow second "
                                                             "click renames  \xc2\xb7  right-click for more")),
                       juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Colours::hint);
    hintLabel.setFont (juce::Font (10.0f));
    hintLabel.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (hintLabel);

    setWantsKeyboardFocus (false);
    setSize (560, 600);
    rebuildTree();
}

PresetManagerComponent::~PresetManagerComponent()
{
    // Rename and timer state end first and the raw row pointers are cleared. Then the tree drops
    // the root before rootItem deletes the rows it owns.
    endRename (false);
    stopTimer();
    lastClickedItem = pendingRenameItem = nullptr;
    tree.setRootItem (nullptr);
    rootItem.reset();
    setLookAndFeel (nullptr);
}

SharedPresets& PresetManagerComponent::store() const { return host.getPresetStore(); }

//==============================================================================
void PresetManagerComponent::paint (juce::Graphics& g) { g.fillAll (Colours::background); }

void PresetManagerComponent::resized()
{
    // Strips are cut from the inset bounds at the top and bottom in turn; the tree gets what is
    // left in the middle.
    auto area = getLocalBounds().reduced (6);

    searchBox.setBounds (area.removeFromTop (24));
    area.removeFromTop (5);

    hintLabel.setBounds (area.removeFromBottom (15));
    area.removeFromBottom (2);

    auto buttons = area.removeFromBottom (26);
    // The first five cells take this width and the last takes the remainder, so 500 pixels gives
    // five cells of 83 and a last one of 85.
    const int cell = buttons.getWidth() / 6;
    juce::TextButton* order[] = { &loadButton, &newFolderButton, &newBankButton, &importButton, &exportButton,
                                  &deleteButton };

    for (int i = 0; i < 6; ++i)
    {
        auto bounds = i < 5 ? buttons.removeFromLeft (cell) : buttons;
        order[i]->setBounds (bounds.reduced (2, 0));
    }

    area.removeFromBottom (5);
    auto pathRow = area.removeFromBottom (24);
    pathLabel.setBounds (pathRow.removeFromLeft (36));
    saveButton.setBounds (pathRow.removeFromRight (66).reduced (2, 0));
    pathField.setBounds (pathRow);

    area.removeFromBottom (5);
    tree.setBounds (area);
}

// Finds a button by its caption: null if none shows that text, the first match if several do.
juce::TextButton* PresetManagerComponent::findButton (const juce::String& text) noexcept
{
    for (auto* button : { &importButton, &exportButton, &saveButton, &loadButton, &newFolderButton, &newBankButton,
                          &deleteButton })
        if (button->getButtonText() == text)
            return button;

    return nullptr;
}

// Rows call this on every paint, so each call builds a new skin font.
juce::Font PresetManagerComponent::getTreeFont() const { return makeSkinFont (12.0f); }

PmItem* PresetManagerComponent::getFirstSelectedItem() const
{
    // Null when nothing is selected or the item is not a PmItem; with multi-select off, at most
    // one row is selected.
    return dynamic_cast<PmItem*> (tree.getSelectedItem (0));
}

//==============================================================================
void PresetManagerComponent::rebuildTree()
{
    // Rename and click state point at rows this rebuild deletes, so they are ended and cleared
    // first.
    endRename (false);
    stopTimer();
    pendingRenameItem = nullptr;
    lastClickedItem = nullptr;
    // While this is set, itemSelectionChanged ignores the callbacks fired by tearing rows down and
    // restoring the selection.
    const juce::ScopedValueSetter<bool> rebuildingNow (rebuilding, true);

    std::unique_ptr<juce::XmlElement> state;

    // Openness is saved only from this component's own root while the tree shows it; the first
    // build has nothing to save.
    if (rootItem != nullptr && tree.getRootItem() == rootItem.get())
        state = tree.getOpennessState (true);

    // The tree must let go of the old root before the reset deletes it.
    tree.setRootItem (nullptr);
    rootItem = std::make_unique<PmRootItem>();

    const auto search = searchBox.getText().trim();
    const auto snapshot = PresetStoreSnapshot::take (store());

    for (int b = 0; b < (int) snapshot.banks.size(); ++b)
    {
        const auto& bank = snapshot.banks[(size_t) b];
        // A bank whose name matches keeps all its presets and folders. Otherwise only matching
        // names stay: "pad" keeps "Pads/Warm" and "Keys/Soft Pad".
        const bool bankMatches = search.isEmpty() || bank.identity.name.containsIgnoreCase (search);

        juce::Array<std::pair<int, juce::String>> presets;

        for (int p = 0; p < bank.presets.size(); ++p)
            if (bankMatches || bank.presets[p].containsIgnoreCase (search))
                presets.add ({ p, bank.presets[p] });

        juce::StringArray folders;

        for (const auto& folder : bank.folders)
            if (bankMatches || folder.containsIgnoreCase (search))
                folders.add (folder);

        // During a search, a bank with no match anywhere is left out; with no search, every bank
        // is shown, even an empty one.
        if (search.isNotEmpty() && ! bankMatches && presets.isEmpty() && folders.isEmpty())
            continue;

        auto* bankItem = new PmBankItem (*this, b, bank.identity.name, bank.writable, bank.identity);
        rootItem->addSubItem (bankItem);
        // Rows carry b, the bank's position in this snapshot, and stillHolds later checks that
        // index.
        addBankChildren (*bankItem, b, bank.writable, bank.identity, presets, folders, {}, true);
        bankItem->setOpen (true);
    }

    // The openness goes back before the root is shown, so the tree lays itself out once, at
    // once, with it; selection and scroll position follow.
    const bool restore = state != nullptr && search.isEmpty();

    if (restore)
        rootItem->restoreOpennessState (*state);

    tree.setRootItem (rootItem.get());

    if (restore)
    {
        // Saved selections are matched by item identifier, so a row renamed or removed since stays
        // unselected; deselectOthers false keeps each saved one.
        for (auto* selected : state->getChildWithTagNameIterator ("SELECTED"))
            if (auto* item = findRow<PmItem> (rootItem.get(), [id = selected->getStringAttribute ("id")] (const PmItem& row)
                                              { return row.getItemIdentifierString() == id; }))
                item->setSelected (true, false);

        // Restores the vertical scroll from scrollPos; the horizontal position is kept.
        if (auto* viewport = tree.getViewport())
            viewport->setViewPosition (viewport->getViewPositionX(), state->getIntAttribute ("scrollPos"));
    }
}

void PresetManagerComponent::addBankChildren (juce::TreeViewItem& parent, int bankIndex, bool writable,
                                              const BankIdentity& bank,
                                              const juce::Array<std::pair<int, juce::String>>& presets,
                                              const juce::StringArray& folders, const juce::String& prefix,
                                              bool atBankLevel)
{
    // Below a folder, names lose the folder's path and its "/". A folder whose path is empty
    // (a preset named "/x") is not the bank's level: its children lose the "/" alone.
    const auto relative = [&] (const juce::String& name)
    { return atBankLevel ? name : name.substring (prefix.length() + 1); };

    struct SubFolder
    {
        juce::Array<std::pair<int, juce::String>> presets;
        juce::StringArray folders;
    };

    // order keeps segments in first-seen order, preset segments before folder-only ones, while the
    // map, which would sort them, only holds the contents.
    juce::StringArray order;
    std::map<juce::String, SubFolder> subFolders;
    juce::Array<std::pair<int, juce::String>> direct;

    for (const auto& preset : presets)
    {
        const auto rel = relative (preset.second);
        // With prefix "Pads", "Pads/Warm/A" becomes "Warm/A" and goes under segment "Warm";
        // "Pads/B" becomes "B", a direct child.
        const int slash = rel.indexOfChar ('/');

        if (slash < 0)
        {
            direct.add (preset);
            continue;
        }

        const auto segment = rel.substring (0, slash);
        order.addIfNotAlreadyThere (segment);
        subFolders[segment].presets.add (preset);
    }

    for (const auto& folder : folders)
    {
        const auto rel = relative (folder);
        const int slash = rel.indexOfChar ('/');
        const auto segment = slash < 0 ? rel : rel.substring (0, slash);

        // An empty segment, from a path starting with "/", makes no folder row here, though a
        // preset under it does through the loop above.
        if (segment.isNotEmpty())
            order.addIfNotAlreadyThere (segment);

        // Only deeper folders are passed down. A folder with no slash left is this level's own
        // segment, and order makes its row even when it is empty.
        if (slash >= 0)
            subFolders[segment].folders.add (folder);
    }

    // Direct presets come first, then one folder row per segment, built recursively with its full
    // path as the next prefix and opened.
    for (const auto& preset : direct)
        parent.addSubItem (new PmPresetItem (*this, bankIndex, preset.first, preset.second, writable, bank));

    for (const auto& segment : order)
    {
        // At bank level the segment is the whole path; below it, prefix "Pads" and segment "Warm"
        // give "Pads/Warm".
        const auto path = atBankLevel ? segment : prefix + "/" + segment;
        auto* folderItem = new PmFolderItem (*this, bankIndex, path, writable, bank);
        parent.addSubItem (folderItem);
        const auto& sub = subFolders[segment];
        addBankChildren (*folderItem, bankIndex, writable, bank, sub.presets, sub.folders, path, false);
        folderItem->setOpen (true);
    }
}

//==============================================================================
void PresetManagerComponent::itemSelectionChanged (PmItem& item, bool isNowSelected)
{
    // Ignored during a rebuild, so restoring a selection does not overwrite the path field.
    if (rebuilding)
        return;

    if (isNowSelected)
    {
        updatePathField();
    }
    else if (&item == pendingRenameItem)
    {
        stopTimer();
        pendingRenameItem = nullptr;
    }
}

void PresetManagerComponent::updatePathField()
{
    auto* item = getFirstSelectedItem();

    if (item == nullptr)
        return;

    // A preset gives its full name and a folder its path plus "/", ready for a name to be typed
    // after it; a bank clears the field.
    juce::String text;

    if (item->getKind() == PmItem::presetKind)
        text = item->getName();
    else if (item->getKind() == PmItem::folderKind)
        text = item->getName() + "/";

    pathField.setText (text, false);
}

bool PresetManagerComponent::isCurrentPreset (int bankIndex, int presetIndex) const
{
    return host.getCurrentBankIndex() == bankIndex && host.getCurrentPresetIndex() == presetIndex;
}

bool PresetManagerComponent::stillHolds (int kind, int bankIndex, int presetIndex, const juce::String& name,
                                         const BankIdentity& bank)
{
    bool holds = false;
    {
        auto& s = store();
        // The bank, preset and folder are all checked under the store lock, so they come from one
        // state.
        const juce::ScopedLock sl (s.getLock());
        // The bank must still be the one the row was built from, at the same index; a bank row
        // needs no further check.
        holds = bank.isAt (s, bankIndex);

        if (holds && kind == PmItem::presetKind)
            holds = s.getPresetName (bankIndex, presetIndex) == name;
        else if (holds && kind == PmItem::folderKind)
            holds = s.folderExists (bankIndex, name);
    }

    // The rebuild runs after the lock is released and deletes every row, so callers must not touch
    // the row after a false result.
    if (! holds)
        rebuildTree();

    return holds;
}

//==============================================================================
void PresetManagerComponent::loadPresetItem (const PmPresetItem& item)
{
    // A stale row rebuilds the tree, which deletes it: take its values first.
    const int bankIndex = item.getBankIndex(), presetIndex = item.getPresetIndex();

    if (stillHolds (PmItem::presetKind, bankIndex, presetIndex, item.getName(), BankIdentity (item.getBank())))
        loadPreset (bankIndex, presetIndex);
}

void PresetManagerComponent::loadPreset (int bankIndex, int presetIndex)
{
    // Listeners are told, the path field follows the selection, and the repaint moves the
    // current-preset marker.
    host.loadPreset (bankIndex, presetIndex);

    if (onPresetsChanged)
        onPresetsChanged();

    updatePathField();
    tree.repaint();
}

int PresetManagerComponent::firstWritableBankOrDefault()
{
    auto& s = store();
    {
        const juce::ScopedLock sl (s.getLock());

        // The lowest-indexed writable bank; the lock is released before falling back to making a
        // default user bank.
        for (int b = 0; b < s.getNumBanks(); ++b)
            if (s.isBankWritable (b))
                return b;
    }

    juce::String error;
    const int made = host.ensureDefaultUserBank (error);

    // A negative result means no bank could be made: the error is shown and the index is returned
    // as is.
    if (made < 0)
        orv::uiServices().showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error", error);

    return made;
}

PresetManagerComponent::WriteTarget PresetManagerComponent::writeTargetForSelection (const juce::String& title)
{
    if (auto* item = getFirstSelectedItem())
    {
        // Another instance may have added or deleted banks since this tree was built: the
        // row's index can name another bank now, so the bank is looked up by what it is.
        auto& s = store();
        int bankIndex = -1;
        bool writable = false;
        {
            const juce::ScopedLock sl (s.getLock());
            // Finds the row's bank by identity. A negative index means it is gone; a found
            // read-only bank falls through to the first writable bank.
            bankIndex = item->getBank().indexIn (s, item->getBankIndex());
            writable = bankIndex >= 0 && s.isBankWritable (bankIndex);
        }

        if (bankIndex < 0)
        {
            rebuildTree();
            orv::uiServices().showMessageBox (juce::MessageBoxIconType::WarningIcon, title,
                                              "The selected bank no longer exists. Select a bank and try again.");
            return {};
        }

        if (writable)
            return { bankIndex, true };
    }

    return { firstWritableBankOrDefault(), false };
}

void PresetManagerComponent::savePreset (const juce::String& text)
{
    // Empty after normalising, as with a blank field, means there is nothing to save.
    const auto name = orv::normalisePresetPath (text);
    auto& ui = orv::uiServices();

    if (name.isEmpty())
    {
        ui.showMessageBox (juce::MessageBoxIconType::WarningIcon, "Save Preset", "Enter a name for the preset.");
        return;
    }

    const int bankIndex = writeTargetForSelection ("Save Preset").bankIndex;

    if (bankIndex < 0)
        return;

    auto& s = store();
    const auto values = host.capturePresetValues();
    juce::String error;
    // A name already in the target bank is overwritten in place; otherwise a new preset is added.
    const int existing = s.indexOfPreset (bankIndex, name);
    const bool saved = existing < 0 ? s.addPreset (bankIndex, name, values, error)
                                    : s.overwritePreset (bankIndex, existing, values, error);

    if (! saved)
    {
        ui.showMessageBox (juce::MessageBoxIconType::WarningIcon, "Save Error", error);
        return;
    }

    rebuildTree();

    // Looked up again on the rebuilt store; the preset becomes the host's current one and its row
    // is selected.
    if (const int index = s.indexOfPreset (bankIndex, name); index >= 0)
    {
        host.markCurrentPreset (bankIndex, index);
        selectPresetItem (bankIndex, name);

        if (onPresetsChanged)
            onPresetsChanged();
    }
}

//==============================================================================
PmPresetItem* PresetManagerComponent::selectPresetItem (int bankIndex, const juce::String& fullName)
{
    // Matches by bank index and full name; null, selecting nothing, when a search hides the row.
    auto* item = findRow<PmPresetItem> (rootItem.get(), [&] (const PmPresetItem& row)
                                        { return row.getBankIndex() == bankIndex && row.getName() == fullName; });
    selectOnly (tree, item);
    return item;
}

PmFolderItem* PresetManagerComponent::selectFolderItem (int bankIndex, const juce::String& folderPath)
{
    auto* item = findRow<PmFolderItem> (rootItem.get(), [&] (const PmFolderItem& row)
                                        { return row.getBankIndex() == bankIndex && row.getName() == folderPath; });
    selectOnly (tree, item);
    return item;
}

PmBankItem* PresetManagerComponent::findBankItem (int bankIndex)
{
    // Null when the search hides the bank or no row has that index.
    return findRow<PmBankItem> (rootItem.get(), [&] (const PmBankItem& row) { return row.getBankIndex() == bankIndex; });
}

//==============================================================================
PresetManagerComponent::PresetIdentity PresetManagerComponent::currentPresetIdentity() const
{
    PresetIdentity identity;
    identity.bankName = host.getCurrentBankName();
    identity.presetName = host.getCurrentPresetName();
    // Valid only when both names are known, since followCurrentPreset and
    // forgetDeletedCurrentPreset need them.
    identity.valid = identity.bankName.isNotEmpty() && identity.presetName.isNotEmpty();
    return identity;
}

void PresetManagerComponent::forgetDeletedCurrentPreset()
{
    const auto identity = currentPresetIdentity();

    // If the current bank and name no longer resolve in the store, the host's current preset is
    // cleared with empty names.
    if (identity.valid && store().locatePreset (identity.bankName, identity.presetName).first < 0)
        host.setCurrentPresetByName ({}, {});
}

void PresetManagerComponent::followCurrentPreset (const PresetIdentity& before, const PresetIdentity& after)
{
    if (! before.valid)
        return;

    // A refused rename or move leaves the preset where it was: keep its old names then.
    const bool moved = after.bankName != before.bankName || after.presetName != before.presetName;
    // Renaming "A" to "B": if the store holds "B", the host follows to it; if not, it stays on
    // "A".
    const bool held = ! moved || store().locatePreset (after.bankName, after.presetName).first >= 0;
    const auto& names = held ? after : before;
    host.setCurrentPresetByName (names.bankName, names.presetName);
}

void PresetManagerComponent::showStoreError (const juce::String& error)
{
    // An empty error shows nothing, so callers can pass theirs unconditionally.
    if (error.isNotEmpty())
        orv::uiServices().showMessageBox (juce::MessageBoxIconType::WarningIcon, "Preset Manager", error);
}

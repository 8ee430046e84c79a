// PresetManagerComponent: editing in place (clicks, keys, inline rename, the row menu, New
// Folder, drag and drop).

#include "browser/PmBankItem.h"
#include "browser/PmFolderItem.h"
#include "browser/PmPresetItem.h"
#include "browser/PresetBrowserColours.h"
#include "browser/PresetDragDescription.h"
#include "browser/PresetManagerComponent.h"
#include "browser/PresetPaths.h"
#include "browser/PresetStoreSnapshot.h"
#include "data/PresetHost.h"
#include "data/SharedPresets.h"
#include "editor/UiServices.h"

namespace
{
// The row a drag started from, in the tree it started from (this browser's or another
// instance's): its values say what the drag description's indices meant when it began.
PmItem* findDragSourceRow (const juce::DragAndDropTarget::SourceDetails& source, const PresetDragDescription& drag)
{
    // A drag that did not start in a TreeView yields no row, and handleDrop then does nothing.
    auto* sourceTree = dynamic_cast<juce::TreeView*> (source.sourceComponent.get());

    if (sourceTree == nullptr)
        return nullptr;

    // Held in a std::function so the lambda can call itself. It walks every row depth first from
    // the root and returns the first match.
    std::function<PmItem* (juce::TreeViewItem*)> search = [&] (juce::TreeViewItem* parent) -> PmItem*
    {
        // The parent check also covers a tree with no root item: search (nullptr) finds nothing.
        for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
        {
            auto* child = parent->getSubItem (i);

            if (auto* row = dynamic_cast<PmItem*> (child))
            {
                // A folder row is matched by its path and a preset row by its index, because those
                // are what the description carries. For example, a drag of bank 2, preset 5
                // matches only a preset row whose bank index is 2 and preset index is 5.
                const bool matches = drag.isFolder ? (row->getKind() == PmItem::folderKind && row->getName() == drag.path)
                                                   : (row->getKind() == PmItem::presetKind
                                                      && row->getPresetIndex() == drag.preset);

                if (matches && row->getBankIndex() == drag.bank)
                    return row;
            }

            // Every child is searched, including ones that are not PmItem rows, so rows nested at
            // any depth are reached.
            if (auto* found = search (child))
                return found;
        }

        return nullptr;
    };

    return search (sourceTree->getRootItem());
}
} // namespace

//==============================================================================
void PresetManagerComponent::itemClicked (PmItem& item, const juce::MouseEvent& e)
{
    // A menu click cancels any pending rename and forgets the last click, so the next plain click
    // cannot count as the second of a slow pair.
    if (e.mods.isPopupMenu())
    {
        stopTimer();
        pendingRenameItem = nullptr;
        lastClickedItem = nullptr;
        showItemMenu (item);
        return;
    }

    // Other buttons leave the pending rename and the click clock untouched.
    if (! e.mods.isLeftButtonDown())
        return;

    // Double clicks and modified clicks reset slow-click detection. A double click that arrives
    // while a rename is waiting therefore cancels it.
    if (e.getNumberOfClicks() != 1 || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
    {
        stopTimer();
        pendingRenameItem = nullptr;
        lastClickedItem = nullptr;
        return;
    }

    // Unsigned: the difference is right across the counter's wrap.
    const auto now = orv::uiServices().getMillisecondCounter();
    // For example, with lastClickTime 4294967040 and now 256, elapsed is 512.
    const juce::uint32 elapsed = now - lastClickTime;

    // A second plain click on the same writable row, 600 to 2500 ms after the first, starts a
    // rename after 350 ms. For example, clicks at 1000 and 1800 ms give elapsed 800, so rename is
    // scheduled. Clicks at 1000 and 1300 ms give 300, so nothing happens. The delay leaves room
    // for a double click, which the branch above uses to cancel it.
    if (&item == lastClickedItem && item.isWritable() && elapsed >= (juce::uint32) slowClickMinMs
        && elapsed <= (juce::uint32) slowClickMaxMs)
    {
        pendingRenameItem = &item;
        startTimer (renameDelayMs);
    }
    else
    {
        stopTimer();
        pendingRenameItem = nullptr;
    }

    // Every plain left click restarts the clock, so a third click is timed from the second.
    lastClickTime = now;
    lastClickedItem = &item;
}

void PresetManagerComponent::timerCallback()
{
    stopTimer();
    // Cleared before use, so the rename fires at most once. It starts only if the row is still
    // selected and no drag is under way.
    auto* item = std::exchange (pendingRenameItem, nullptr);

    if (item != nullptr && item->isSelected() && ! isDragAndDropActive())
        beginRename (item);
}

// Dragging the row that was just clicked must not also rename it.
void PresetManagerComponent::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
{
    stopTimer();
    pendingRenameItem = nullptr;
}

bool PresetManagerComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Modified keys are left for other handlers.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::F2Key)
    {
        // With nothing selected, beginRename gets null and returns.
        beginRename (getFirstSelectedItem());
        return true;
    }

    if (code == juce::KeyPress::deleteKey)
    {
        deleteSelected();
        return true;
    }

    if (code == juce::KeyPress::F5Key)
    {
        auto& s = store();

        // A rescan happens only when at least one of the two folders is set. The tree is rebuilt
        // either way.
        if (s.getFactoryFolder() != juce::File() || s.getUserFolder() != juce::File())
            s.rescan (s.getFactoryFolder(), s.getUserFolder());

        rebuildTree();
        return true;
    }

    return false;
}

//==============================================================================
void PresetManagerComponent::beginRename (PmItem* item)
{
    // Read-only rows and a null item are not editable.
    if (item == nullptr || ! item->isWritable())
        return;

    // Any field already open is closed without committing before the new one is made.
    endRename (false);
    stopTimer();
    pendingRenameItem = nullptr;

    tree.scrollToKeepItemVisible (item);
    // The position is relative to the tree, which is why the field is added to the tree below.
    const auto position = item->getItemPosition (true); // indent and top, less the scroll offsets
    const int x = position.getX(), y = position.getY();

    renameTarget = item;
    renameEditor = std::make_unique<juce::TextEditor>();
    auto& field = *renameEditor;
    field.setMultiLine (false);
    field.setFont (getTreeFont());
    field.setColour (juce::TextEditor::backgroundColourId, PresetBrowserColours::fieldBackground);
    field.setColour (juce::TextEditor::textColourId, PresetBrowserColours::fieldText);
    field.setColour (juce::TextEditor::outlineColourId, PresetBrowserColours::renameOutline);
    field.setColour (juce::TextEditor::focusedOutlineColourId, PresetBrowserColours::renameOutline);
    field.setColour (juce::TextEditor::highlightColourId, PresetBrowserColours::selectedRow);
    field.setColour (juce::TextEditor::highlightedTextColourId, PresetBrowserColours::fieldText);
    field.setColour (juce::CaretComponent::caretColourId, PresetBrowserColours::fieldText);
    field.setIndents (4, 3);
    field.setText (item->getDisplayName(), false);

    tree.addAndMakeVisible (field);
    // The field starts 18 px right of the row's indent and is at least 90 px wide. For example, a
    // 300 px tree with x = 40 gives a width of 300 − 40 − 42 = 218.
    field.setBounds (x + 18, y, juce::jmax (90, tree.getWidth() - x - 42), 20);
    // Selecting all lets typing replace the whole name at once.
    field.selectAll();
    field.grabKeyboardFocus();

    // Posted: the field must not be deleted from inside its own key or focus handling.
    juce::Component::SafePointer<PresetManagerComponent> safe (this);
    // Each callback posts its end rather than calling it. The SafePointer drops the call if the
    // browser was deleted before the message runs.
    const auto postEnd = [safe] (bool commit)
    {
        juce::MessageManager::callAsync ([safe, commit]
                                         {
                                             if (safe != nullptr)
                                                 safe->endRename (commit);
                                         });
    };
    field.onReturnKey = [postEnd] { postEnd (true); };
    // Leaving the field commits, as Return does. Only Escape discards.
    field.onFocusLost = [postEnd] { postEnd (true); };
    field.onEscapeKey = [postEnd] { postEnd (false); };
}

void PresetManagerComponent::endRename (bool commit)
{
    // A second posted end, such as Return followed by focus loss, finds no editor and returns.
    // renameEnding stops nested calls during teardown.
    if (renameEditor == nullptr || renameEnding)
        return;

    renameEnding = true;
    // '/' separates folder segments, so it cannot appear inside one. For example, " Bass/Lead "
    // becomes "Bass-Lead".
    const auto text = renameEditor->getText().trim().replaceCharacter ('/', '-');
    // The target is taken now, because the teardown below must leave no rename state behind.
    auto* target = std::exchange (renameTarget, nullptr);

    // Callbacks are cleared before removal, so losing focus while being removed posts no further
    // end.
    renameEditor->onReturnKey = nullptr;
    renameEditor->onEscapeKey = nullptr;
    renameEditor->onFocusLost = nullptr;
    tree.removeChildComponent (renameEditor.get());
    renameEditor.reset();
    renameEnding = false;

    // Cancelled, empty or unchanged text renames nothing.
    if (commit && target != nullptr && text.isNotEmpty() && text != target->getDisplayName())
        renameItem (*target, text);
}

void PresetManagerComponent::renameItem (PmItem& item, const juce::String& newSegment)
{
    // Rebuilds delete the row: work on its values.
    const int kind = item.getKind(), bankIndex = item.getBankIndex(), presetIndex = item.getPresetIndex();
    const auto oldName = item.getName();
    const auto bank = item.getBank();

    // A stale row has already caused a rebuild in stillHolds, and the rename is dropped.
    if (! stillHolds (kind, bankIndex, presetIndex, oldName, bank))
        return;

    auto& s = store();
    const auto before = currentPresetIdentity();
    auto after = before;
    juce::String error, newName;

    if (kind == PmItem::presetKind)
    {
        // Only the last segment changes: renaming "A/B/Lead" to "Pad" gives "A/B/Pad".
        newName = orv::childPath (orv::parentPath (oldName), newSegment);

        if (newName == oldName)
            return;

        // The name from makeUniquePresetName is used for the rename, for following the current
        // preset and for reselecting the row.
        newName = s.makeUniquePresetName (bankIndex, newName);

        // The current preset follows only when it is this preset, in this bank by name.
        if (before.valid && before.bankName == bank.name && before.presetName == oldName)
            after.presetName = newName;

        s.renamePreset (bankIndex, presetIndex, newName, error);
    }
    else if (kind == PmItem::folderKind)
    {
        newName = orv::childPath (orv::parentPath (oldName), newSegment);

        if (newName == oldName)
            return;

        newName = s.makeUniqueFolderName (bankIndex, newName);

        // The trailing "/" keeps "A/Bx/..." from matching folder "A/B". For example, renaming
        // "A/B" to "A/C" turns a current "A/B/Lead" into "A/C/Lead".
        if (before.valid && before.bankName == bank.name && before.presetName.startsWith (oldName + "/"))
            after.presetName = newName + before.presetName.substring (oldName.length());

        s.moveFolder (bankIndex, oldName, newName, error);
    }
    else
    {
        // A bank name is a single name with no path, so the whole text becomes the new name.
        newName = s.makeUniqueBankName (newSegment, bankIndex);

        if (before.valid && before.bankName == oldName)
            after.bankName = newName;

        s.renameBank (bankIndex, newName, error);
    }

    // The host is given the followed names before the rebuild, so the rebuilt tree can mark the
    // right preset as current.
    followCurrentPreset (before, after);
    rebuildTree();

    // The renamed preset or folder is selected again by its new name. Bank rows are not
    // reselected.
    if (kind == PmItem::presetKind)
        selectPresetItem (bankIndex, newName);
    else if (kind == PmItem::folderKind)
        selectFolderItem (bankIndex, newName);

    if (onPresetsChanged)
        onPresetsChanged();

    // The store error is reported after the tree shows what the store now holds.
    showStoreError (error);
}

//==============================================================================
std::pair<juce::PopupMenu, PresetManagerComponent::ItemMenuTarget>
PresetManagerComponent::buildItemMenu (const PmItem& item) const
{
    // The menu's callback works on these copied values, never on the row, which a rebuild may
    // delete.
    ItemMenuTarget target;
    target.kind = item.getKind();
    target.bankIndex = item.getBankIndex();
    // Only preset rows carry a preset index; the rest use -1.
    target.presetIndex = target.kind == PmItem::presetKind ? item.getPresetIndex() : -1;
    target.name = item.getName();
    target.bank = item.getBank();

    const bool writable = item.isWritable();
    const bool isBank = target.kind == PmItem::bankKind, isPreset = target.kind == PmItem::presetKind;
    juce::PopupMenu menu;

    // Menu ids are 1 Load, 2 Rename, 3 Duplicate, 4 Delete, 5 New Folder, 6 Export and 100 + b for
    // Copy To bank b. handleItemMenuResult switches on these.
    if (isPreset)
        menu.addItem (1, "Load");

    // Banks and folders can hold a new folder; the item is disabled on read-only rows.
    if (! isPreset)
        menu.addItem (5, "New Folder", writable);

    menu.addItem (2, "Rename", writable);

    if (! isBank)
    {
        menu.addItem (3, "Duplicate", writable);

        // Copy To lists every writable bank except the row's own, as the store stands when the
        // menu opens.
        const auto snapshot = PresetStoreSnapshot::take (store());
        juce::PopupMenu copyTo;

        for (int b = 0; b < (int) snapshot.banks.size(); ++b)
        {
            const auto& bank = snapshot.banks[(size_t) b];

            if (b != target.bankIndex && bank.writable)
            {
                // For example, bank 3 gets id 103. Its identity is kept so the result can confirm
                // that index 3 still holds the same bank.
                copyTo.addItem (100 + b, bank.identity.name);
                target.copyTargets[b] = bank.identity;
            }
        }

        // With no other writable bank, the submenu is left out.
        if (copyTo.getNumItems() > 0)
            menu.addSubMenu ("Copy To", copyTo);
    }

    menu.addItem (6, "Export...");
    menu.addSeparator();
    // Export stays enabled on read-only rows. Rename, Duplicate, New Folder and Delete do not.
    menu.addItem (4, isBank ? "Delete Bank..." : "Delete...", writable);
    return { menu, target };
}

void PresetManagerComponent::showItemMenu (PmItem& item)
{
    // Selects the row and deselects the rest, so the selection shows what the menu acts on.
    item.setSelected (true, true);
    auto [menu, target] = buildItemMenu (item);
    juce::Component::SafePointer<PresetManagerComponent> safe (this);

    orv::uiServices().showMenu (menu, juce::PopupMenu::Options(),
                                [safe, target = std::move (target)] (int id)
                                {
                                    // Id 0 means the menu closed with no choice.
                                    if (safe != nullptr && id != 0)
                                        safe->handleItemMenuResult (target, id);
                                });
}

void PresetManagerComponent::handleItemMenuResult (const ItemMenuTarget& targetIn, int id)
{
    const auto target = targetIn; // rebuilds below must not reach what the caller holds

    // If the row is stale, the tree has been rebuilt and the choice is dropped.
    if (! stillHolds (target.kind, target.bankIndex, target.presetIndex, target.name, target.bank))
        return;

    const bool isBank = target.kind == PmItem::bankKind, isFolder = target.kind == PmItem::folderKind,
               isPreset = target.kind == PmItem::presetKind;

    switch (id)
    {
        case 1:
            if (isPreset)
                loadPreset (target.bankIndex, target.presetIndex);
            break;

        case 2:
            // The rows are found again by bank and name, because the tree may have been rebuilt
            // since the menu opened.
            if (isPreset)
                beginRename (selectPresetItem (target.bankIndex, target.name));
            else if (isFolder)
                beginRename (selectFolderItem (target.bankIndex, target.name));
            else
                beginRename (findBankItem (target.bankIndex));
            break;

        case 3:
            // Duplicate copies into the row's own bank under a unique name.
            if (! isBank)
                duplicateOrCopy (target, target.bankIndex);
            break;

        case 4:
            if (isPreset)
                confirmDeletePreset (target.bankIndex, target.presetIndex, target.name);
            else if (isFolder)
                confirmDeleteFolder (target.bankIndex, target.name);
            else
                confirmDeleteBank (target.bankIndex, target.name);
            break;

        case 5:
            // A folder row makes the new folder inside itself; a bank row makes it at the bank's
            // top.
            if (! isPreset)
                createFolder (target.bankIndex, isFolder ? target.name : juce::String());
            break;

        case 6:
            chooseExportFile (target.kind, target.bankIndex, target.presetIndex, target.name);
            break;

        default:
            // For example, id 102 means bank 2. The copy runs only if bank 2 is still the bank
            // that was listed; otherwise the tree is rebuilt and nothing is copied.
            if (id >= 100 && ! isBank)
            {
                const int destination = id - 100;
                const auto listed = target.copyTargets.find (destination);

                if (listed != target.copyTargets.end() && listed->second.isAt (store(), destination))
                    duplicateOrCopy (target, destination);
                else
                    rebuildTree();
            }
            break;
    }
}

// Called for preset and folder targets only. The name or path is kept and made unique in the
// destination, so a duplicate in the same bank gets a new name.
void PresetManagerComponent::duplicateOrCopy (const ItemMenuTarget& target, int destinationBank)
{
    auto& s = store();
    juce::String error;

    if (target.kind == PmItem::presetKind)
    {
        const auto newName = s.makeUniquePresetName (destinationBank, target.name);
        s.copyPreset (target.bankIndex, target.presetIndex, destinationBank, newName, error);
        // The rebuild comes before the selection, so the new row exists to be selected.
        rebuildTree();
        selectPresetItem (destinationBank, newName);
    }
    else
    {
        const auto newPath = s.makeUniqueFolderName (destinationBank, target.name);
        // The folder keeps its path, made unique in the destination bank.
        s.copyFolder (target.bankIndex, target.name, destinationBank, newPath, error);
        rebuildTree();
        selectFolderItem (destinationBank, newPath);
    }

    showStoreError (error);
}

//==============================================================================
void PresetManagerComponent::newFolderClicked()
{
    // Taken first: a stale selection rebuilds the tree, which deletes the row.
    juce::String parent;

    // A folder row is the parent itself, a preset row gives its parent folder, and a bank row
    // leaves the parent empty.
    if (auto* item = getFirstSelectedItem())
    {
        if (item->getKind() == PmItem::folderKind)
            parent = item->getName();
        else if (item->getKind() == PmItem::presetKind)
            parent = orv::parentPath (item->getName());
    }

    // If the selected row's bank is gone, the index is -1, the tree is rebuilt and the user has
    // been told.
    const auto target = writeTargetForSelection ("Preset Manager");

    if (target.bankIndex < 0)
        return;

    // The selected path belongs to the selected bank. When writing falls back to another bank, the
    // folder goes at that bank's top.
    createFolder (target.bankIndex, target.isSelectedBank ? parent : juce::String());
}

void PresetManagerComponent::createFolder (int bankIndex, const juce::String& parentFolder)
{
    auto& s = store();
    // For example, parent "A" gives "A/New Folder", passed through the store's unique-name step.
    const auto path = s.makeUniqueFolderName (bankIndex, orv::childPath (parentFolder, "New Folder"));
    juce::String error;

    // If the store refuses, the error is shown and the tree is left as it is.
    if (! s.createFolder (bankIndex, path, error))
    {
        showStoreError (error);
        return;
    }

    // The new folder must be visible to be renamed.
    if (searchBox.getText().isNotEmpty())
        searchBox.setText ({}, false);

    // The rename starts in a later message and finds the new row again by bank and path.
    rebuildTree();

    juce::Component::SafePointer<PresetManagerComponent> safe (this);
    juce::MessageManager::callAsync ([safe, bankIndex, path]
                                     {
                                         if (safe != nullptr)
                                             safe->beginRename (safe->selectFolderItem (bankIndex, path));
                                     });
}

//==============================================================================
bool PresetManagerComponent::canAcceptDrop (int targetBank, const juce::String& targetPath,
                                            const juce::DragAndDropTarget::SourceDetails& source)
{
    PresetDragDescription drag;

    // A drag whose description does not parse is refused.
    if (! PresetDragDescription::parse (source.description, drag))
        return false;

    auto& s = store();
    // The lock is held across every store read below, so bank count, writability and preset names
    // are read together.
    const juce::ScopedLock sl (s.getLock());

    // Only an existing writable bank takes drops.
    if (targetBank < 0 || targetBank >= s.getNumBanks() || ! s.isBankWritable (targetBank))
        return false;

    const auto mods = orv::uiServices().getCurrentModifiers();
    // Shift or Ctrl makes it a copy. So does a source bank that is read-only or whose index is
    // past the end, so such drags can still copy.
    const bool copy = mods.isShiftDown() || mods.isCtrlDown() || drag.bank >= s.getNumBanks()
                      || ! s.isBankWritable (drag.bank);

    if (drag.isFolder)
    {
        // A folder dropped into another bank is accepted anywhere writable.
        if (drag.bank != targetBank)
            return true;

        // A folder cannot go into itself or below itself. "A" onto "A" or "A/B" is refused, but
        // "AB" is allowed because of the "/".
        if (targetPath == drag.path || targetPath.startsWith (drag.path + "/"))
            return false;

        // Moving "A/B" onto "A" changes nothing, so it is refused unless copying.
        return copy || targetPath != orv::parentPath (drag.path);
    }

    // A preset is refused only when it would move within its bank to the folder it is already in.
    return copy || drag.bank != targetBank || targetPath != orv::parentPath (s.getPresetName (drag.bank, drag.preset));
}

void PresetManagerComponent::handleDrop (int targetBank, juce::String targetPath, BankIdentity targetIdentity,
                                         const juce::DragAndDropTarget::SourceDetails& source)
{
    // Called from the target row, which the rebuild below deletes: everything needed is held
    // here by value, and the row's call returns without touching itself.
    if (! canAcceptDrop (targetBank, targetPath, source))
        return;

    PresetDragDescription drag;
    // The description is parsed again without a check, because canAcceptDrop has just parsed the
    // same one.
    PresetDragDescription::parse (source.description, drag);

    // The source row gives the name and bank identity the drag's indices stood for. If no row is
    // found, nothing happens.
    auto* sourceRow = findDragSourceRow (source, drag);

    if (sourceRow == nullptr)
        return;

    const auto sourceName = sourceRow->getName();
    const auto sourceBank = sourceRow->getBank();

    // If the target bank has moved or gone, the tree is rebuilt and nothing happens.
    if (! targetIdentity.isAt (store(), targetBank))
    {
        rebuildTree();
        return;
    }

    // If the store no longer holds the source, the tree has been rebuilt and the drop is dropped.
    if (! stillHolds (sourceRow->getKind(), drag.bank, drag.preset, sourceName, sourceBank))
        return;

    auto& s = store();
    const auto mods = orv::uiServices().getCurrentModifiers();
    // Shift, Ctrl or a read-only source bank copies; anything else moves.
    const bool copy = mods.isShiftDown() || mods.isCtrlDown() || ! s.isBankWritable (drag.bank);
    const bool acrossBanks = drag.bank != targetBank;
    const auto before = currentPresetIdentity();
    auto after = before;
    juce::String error, newName;

    if (drag.isFolder)
    {
        // The dragged item keeps its last segment under the target: dragging "A/B" onto "C" gives
        // "C/B", made unique in the target bank.
        newName = s.makeUniqueFolderName (targetBank, orv::childPath (targetPath, orv::leafName (sourceName)));

        // Only a move carries the current preset along. For example, with "A/B/Lead" current and
        // "A/B" moved to "C/B", the current preset becomes "C/B/Lead" in the target bank.
        if (! copy && before.valid && before.bankName == sourceBank.name
            && before.presetName.startsWith (sourceName + "/"))
        {
            after.bankName = targetIdentity.name;
            after.presetName = newName + before.presetName.substring (sourceName.length());
        }

        // A move across banks copies first and deletes the source only if the copy succeeded.
        // Within one bank, a move is a single moveFolder.
        if (acrossBanks || copy)
        {
            if (s.copyFolder (drag.bank, sourceName, targetBank, newName, error) && ! copy)
                s.deleteFolder (drag.bank, sourceName, error);
        }
        else
        {
            s.moveFolder (drag.bank, sourceName, newName, error);
        }
    }
    else
    {
        newName = s.makeUniquePresetName (targetBank, orv::childPath (targetPath, orv::leafName (sourceName)));

        // A moved preset that is the current one takes the target bank's name and the new full
        // name.
        if (! copy && before.valid && before.bankName == sourceBank.name && before.presetName == sourceName)
        {
            after.bankName = targetIdentity.name;
            after.presetName = newName;
        }

        // Same rule as for folders. Within one bank, a preset move is a rename of its full name.
        if (acrossBanks || copy)
        {
            if (s.copyPreset (drag.bank, drag.preset, targetBank, newName, error) && ! copy)
                s.deletePreset (drag.bank, drag.preset, error);
        }
        else
        {
            s.renamePreset (drag.bank, drag.preset, newName, error);
        }
    }

    // The host is updated first, then the tree is rebuilt, the new row is selected in the target
    // bank, listeners are told and any store error is shown.
    followCurrentPreset (before, after);
    rebuildTree();

    if (drag.isFolder)
        selectFolderItem (targetBank, newName);
    else
        selectPresetItem (targetBank, newName);

    if (onPresetsChanged)
        onPresetsChanged();

    showStoreError (error);
}

/*
 * Draws a folder row inside a bank and makes it both a drag source and a drop target. Its name
 * holds the folder's whole path within the bank.
 */
#include "browser/PmFolderItem.h"

#include "browser/PresetBrowserColours.h"
#include "browser/PresetDragDescription.h"
#include "browser/PresetManagerComponent.h"
#include "browser/PresetPaths.h"

PmFolderItem::PmFolderItem (PresetManagerComponent& o, int bankIdx, const juce::String& path, bool isWritableBank,
                            const BankIdentity& bankIdentity)
    : PmItem (o, bankIdx, -1, path, isWritableBank, bankIdentity)
{
}

// The "folder_" prefix keeps this name apart from a bank row with the same index and text.
juce::String PmFolderItem::getUniqueName() const { return "folder_" + juce::String (bankIndex) + "_" + name; }

void PmFolderItem::paintItem (juce::Graphics& g, int width, int height)
{
    paintSelection (g, width);

    // Folders of read-only banks are drawn dimmed, at alpha 140 of 255.
    const auto colour = writable ? PresetBrowserColours::folder : PresetBrowserColours::folder.withAlpha ((juce::uint8) 140);
    const float cy = (float) height / 2.0f;

    juce::Path glyph;
    // A folder outline 9 pixels wide and 7 high: a tab from x 3 to 6.5 along the top, then a slope
    // down to the body, which runs to x 12.
    glyph.startNewSubPath (3.0f, cy - 3.5f);
    glyph.lineTo (6.5f, cy - 3.5f);
    glyph.lineTo (7.5f, cy - 2.0f);
    glyph.lineTo (12.0f, cy - 2.0f);
    glyph.lineTo (12.0f, cy + 3.5f);
    glyph.lineTo (3.0f, cy + 3.5f);
    glyph.closeSubPath();
    g.setColour (colour);
    g.fillPath (glyph);

    // Only the path's last segment is shown as the label.
    paintLabel (g, orv::leafName (name), colour, width, height);
}

// The drag carries the bank index and the full folder path, the same pair a drop target receives.
juce::var PmFolderItem::getDragSourceDescription() { return PresetDragDescription::makeFolder (bankIndex, name); }

bool PmFolderItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return owner.canAcceptDrop (bankIndex, name, details);
}

void PmFolderItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    // The drop rebuilds the tree, which deletes this row: nothing may follow the call.
    owner.handleDrop (bankIndex, name, bank, details);
}

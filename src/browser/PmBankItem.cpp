/*
 * Draws a bank row in the preset tree. Drops on the row go to the owning browser as drops into the
 * bank's top level, with the captured bank identity passed along with the index.
 */
#include "browser/PmBankItem.h"

#include "browser/PresetBrowserColours.h"
#include "browser/PresetManagerComponent.h"

// A bank row stands for no preset, hence the preset index -1.
PmBankItem::PmBankItem (PresetManagerComponent& o, int bankIdx, const juce::String& displayName, bool isWritableBank,
                        const BankIdentity& bankIdentity)
    : PmItem (o, bankIdx, -1, displayName, isWritableBank, bankIdentity)
{
}

// The index is part of the name because scanned display names can repeat.
juce::String PmBankItem::getUniqueName() const { return "bank_" + juce::String (bankIndex) + "_" + name; }

void PmBankItem::paintItem (juce::Graphics& g, int width, int height)
{
    paintSelection (g, width);

    const auto colour = writable ? PresetBrowserColours::writableBank : PresetBrowserColours::readOnlyBank;
    const float cy = (float) height / 2.0f;
    g.setColour (colour);

    if (writable)
    {
        // A writable bank gets a box at about 70% opacity (178 of 255), centred on the row.
        g.setColour (colour.withAlpha ((juce::uint8) 178));
        g.fillRoundedRectangle (3.0f, cy - 4.0f, 9.0f, 8.0f, 2.0f);
    }
    else
    {
        // A padlock: the body, and the upper half of the shackle's ellipse.
        g.fillRoundedRectangle (3.0f, cy - 0.5f, 8.0f, 5.5f, 1.5f);
        juce::Path shackle;
        // The shackle's centre lies on the body's top edge, cy - 0.5, so the arc stands on the
        // body.
        shackle.addCentredArc (7.0f, cy - 0.5f, 2.5f, 4.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, true);
        g.strokePath (shackle, juce::PathStrokeType (1.2f));
    }

    paintLabel (g, name, colour, width, height, true);
}

bool PmBankItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    return owner.canAcceptDrop (bankIndex, {}, details);
}

void PmBankItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    // The drop rebuilds the tree, which deletes this row: nothing may follow the call.
    owner.handleDrop (bankIndex, {}, bank, details);
}

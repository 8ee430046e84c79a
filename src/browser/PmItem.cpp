/*
 * Implements what every tree row shares. The constructor stores the row's values as they were at
 * build time. Clicks and selection changes are passed to the owning PresetManagerComponent. Two
 * painting helpers draw the selection fill and the label, and subclasses call them from their
 * paintItem.
 */
#include "browser/PmItem.h"

#include "browser/PresetBrowserColours.h"
#include "browser/PresetManagerComponent.h"
#include "browser/PresetPaths.h"

PmItem::PmItem (PresetManagerComponent& o, int bankIdx, int presetIdx, const juce::String& itemName, bool isWritableBank,
                const BankIdentity& bankIdentity)
    : owner (o), bankIndex (bankIdx), presetIndex (presetIdx), name (itemName), writable (isWritableBank), bank (bankIdentity)
{
}

juce::String PmItem::getDisplayName() const { return orv::leafName (name); }

void PmItem::itemClicked (const juce::MouseEvent& e) { owner.itemClicked (*this, e); }

void PmItem::itemSelectionChanged (bool isNowSelected) { owner.itemSelectionChanged (*this, isNowSelected); }

void PmItem::paintSelection (juce::Graphics& g, int width) const
{
    if (isSelected())
    {
        g.setColour (PresetBrowserColours::selectedRow);
        // The fill is a fixed 20 pixels tall, whatever height paintItem was given.
        g.fillRect (0, 0, width, 20);
    }
}

void PmItem::paintLabel (juce::Graphics& g, const juce::String& text, juce::Colour colour, int width, int height,
                         bool bold) const
{
    auto font = owner.getTreeFont();

    // The skin's typeface is a bold cut already; restyling it would swap in another font.
    if (bold && ! font.getTypefaceStyle().containsIgnoreCase ("Bold"))
        font = font.boldened();

    g.setFont (font);
    g.setColour (colour);
    // Text starts at x = 18, after the glyph, with a 4-pixel right margin; a width of 10 clamps to
    // 0 rather than going negative.
    g.drawText (text, juce::Rectangle<int> (18, 0, juce::jmax (0, width - 22), height), juce::Justification::centredLeft,
                true);
}

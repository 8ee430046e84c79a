/*
 * Implements the preset row. It paints a dot and the preset's leaf name, loads the preset on
 * double-click, and describes itself to a drag by bank and preset index.
 */
#include "browser/PmPresetItem.h"

#include "browser/PresetBrowserColours.h"
#include "browser/PresetDragDescription.h"
#include "browser/PresetManagerComponent.h"
#include "browser/PresetPaths.h"

PmPresetItem::PmPresetItem (PresetManagerComponent& o, int bankIdx, int presetIdx, const juce::String& fullName,
                            bool isWritableBank, const BankIdentity& bankIdentity)
    : PmItem (o, bankIdx, presetIdx, fullName, isWritableBank, bankIdentity)
{
}

// Bank index plus full name: bank 2 and "Pads/Warm" give "preset_2_Pads/Warm", so equal names in
// different banks stay distinct.
juce::String PmPresetItem::getUniqueName() const { return "preset_" + juce::String (bankIndex) + "_" + name; }

void PmPresetItem::paintItem (juce::Graphics& g, int width, int height)
{
    paintSelection (g, width);

    const float cy = (float) height / 2.0f;
    juce::Colour colour;

    // The current preset gets a larger, opaque dot in its own colour. Others get a smaller dot at
    // 115 of 255 alpha, about 45%, with the label in the full colour.
    if (owner.isCurrentPreset (bankIndex, presetIndex))
    {
        colour = PresetBrowserColours::currentPreset;
        g.setColour (colour);
        g.fillEllipse (5.0f, cy - 3.0f, 6.0f, 6.0f);
    }
    else
    {
        colour = writable ? PresetBrowserColours::writablePreset : PresetBrowserColours::readOnlyPreset;
        g.setColour (colour.withAlpha ((juce::uint8) 115));
        g.fillEllipse (6.0f, cy - 2.0f, 4.0f, 4.0f);
    }

    paintLabel (g, orv::leafName (name), colour, width, height);
}

void PmPresetItem::itemDoubleClicked (const juce::MouseEvent&) { owner.loadPresetItem (*this); }

juce::var PmPresetItem::getDragSourceDescription() { return PresetDragDescription::makePreset (bankIndex, presetIndex); }

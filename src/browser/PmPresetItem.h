/*
 * Declares the preset row, a leaf that never has sub-items. It paints itself, loads on
 * double-click and supplies a drag description, but overrides no drop handling.
 */
#pragma once

#include "browser/PmItem.h"

// A preset row; the current preset is marked. Double-click loads it.
class PmPresetItem : public PmItem
{
public:
    PmPresetItem (PresetManagerComponent& owner, int bankIndex, int presetIndex, const juce::String& fullName,
                  bool writable, const BankIdentity& bank);

    int getKind() const override { return presetKind; }

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;

    juce::var getDragSourceDescription() override;
};

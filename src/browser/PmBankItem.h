#pragma once

#include "browser/PmItem.h"

// A bank row: its folders and presets below it, a box (writable) or a padlock (factory).
class PmBankItem : public PmItem
{
public:
    PmBankItem (PresetManagerComponent& owner, int bankIndex, const juce::String& displayName, bool writable,
                const BankIdentity& bank);

    int getKind() const override { return bankKind; }
    juce::String getDisplayName() const override { return name; }

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    void paintItem (juce::Graphics&, int width, int height) override;

    // A drop lands in the bank's top level.
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
};

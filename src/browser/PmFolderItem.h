/*
 * A folder row of the preset tree, built without a preset index. It always reports that it may
 * hold sub-items. It declares its own painting and unique name, and handles drag and drop both as
 * a source and as a target.
 */
#pragma once

#include "browser/PmItem.h"

// A folder row: the presets inside it, then its sub-folders.
class PmFolderItem : public PmItem
{
public:
    PmFolderItem (PresetManagerComponent& owner, int bankIndex, const juce::String& path, bool writable,
                  const BankIdentity& bank);

    int getKind() const override { return folderKind; }

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    void paintItem (juce::Graphics&, int width, int height) override;

    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
};

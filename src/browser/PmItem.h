#pragma once

#include "browser/BankIdentity.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManagerComponent;

// A row of the preset browser's tree: a bank, a folder or a preset, as the store held it when
// the tree was built. Rows never outlive a rebuild; actions that wait for an answer keep the
// row's values, not the row.
class PmItem : public juce::TreeViewItem
{
public:
    enum Kind { bankKind = 0, folderKind = 1, presetKind = 2 };

    PmItem (PresetManagerComponent& owner, int bankIndex, int presetIndex, const juce::String& name, bool writable,
            const BankIdentity& bank);

    virtual int getKind() const = 0;
    virtual int getBankIndex() const { return bankIndex; }
    virtual bool isWritable() const { return writable; }

    // A bank's display name; the last path segment of a folder or preset.
    virtual juce::String getDisplayName() const;

    int getPresetIndex() const noexcept { return presetIndex; }

    // The bank's display name, the folder path or the preset's full name.
    const juce::String& getName() const noexcept { return name; }

    const BankIdentity& getBank() const noexcept { return bank; }

    void itemClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;

protected:
    // The selected row's fill, under every row's own drawing.
    void paintSelection (juce::Graphics&, int width) const;

    // The row's text in the tree font, after its glyph.
    void paintLabel (juce::Graphics&, const juce::String& text, juce::Colour colour, int width, int height,
                     bool bold = false) const;

    PresetManagerComponent& owner;
    const int bankIndex, presetIndex;
    const juce::String name;
    const bool writable;
    const BankIdentity bank;

    JUCE_DECLARE_NON_COPYABLE (PmItem)
};

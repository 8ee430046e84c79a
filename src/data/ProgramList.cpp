/*
 * Flattens the store into one list of programs, bank by bank and preset by preset within each
 * bank. A preset selection is mapped to its position by comparing names, because store indices
 * move when banks and presets are added or removed.
 */
#include "ProgramList.h"

#include "PresetSelection.h"
#include "SharedPresets.h"

void ProgramList::rebuild (const SharedPresets& store)
{
    programs.clear();

    for (int b = 0; b < store.getNumBanks(); ++b)
        for (int p = 0; p < store.getPresetCount (b); ++p)
            programs.push_back ({ store.getBankName (b), store.getPresetName (b, p) });
}

const ProgramList::ProgramEntry* ProgramList::getEntry (int index) const noexcept
{
    // Any out-of-range index, negative ones included, gives null.
    return index >= 0 && index < size() ? &programs[(size_t) index] : nullptr;
}

juce::String ProgramList::getName (int index) const
{
    auto* entry = getEntry (index);
    return entry != nullptr ? entry->bankName + " / " + entry->presetName : juce::String();
}

int ProgramList::indexOf (const SharedPresets& store, int bankIndex, int presetIndex) const
{
    if (bankIndex < 0 || presetIndex < 0)
        return -1;

    const auto bank = store.getBankName (bankIndex);
    const auto preset = store.getPresetName (bankIndex, presetIndex);

    for (int i = 0; i < size(); ++i)
        if (programs[(size_t) i].bankName == bank && programs[(size_t) i].presetName == preset)
            return i;

    return -1;
}

int ProgramList::getCurrentIndex (const SharedPresets& store, PresetSelection& selection)
{
    selection.resolve();
    const auto found = indexOf (store, selection.bankIndex, selection.presetIndex);

    // When the selection names no listed program, the previous index stays. It is 0 until one is
    // found or set.
    if (found >= 0)
        currentIndex = found;

    return currentIndex;
}

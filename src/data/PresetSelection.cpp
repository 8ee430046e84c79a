/*
 * Treats the names as the identity of the current preset and the indices as a cache. Each setter
 * stores names and indices and then calls resolve(), which keeps the cached pair if it still
 * matches the store under its lock, and otherwise looks the names up again.
 */
#include "PresetSelection.h"

#include "SharedPresets.h"

void PresetSelection::resolve()
{
    if (bankName.isEmpty() || presetName.isEmpty() || store == nullptr)
    {
        // Without both names and a store there is nothing to look up.
        bankIndex = presetIndex = -1;
        return;
    }

    // The store must not change between the reads (another thread may edit it).
    const juce::ScopedLock storeLock (store->getLock());

    if (bankIndex >= 0 && presetIndex >= 0 && bankIndex < store->getNumBanks()
        && store->getBankName (bankIndex) == bankName
        && store->getPresetName (bankIndex, presetIndex) == presetName)
        return;

    std::tie (bankIndex, presetIndex) = store->locatePreset (bankName, presetName);
}

void PresetSelection::setByNames (const juce::String& bank, const juce::String& preset)
{
    bankName = bank;
    presetName = preset;
    bankIndex = presetIndex = -1;
    resolve();
}

void PresetSelection::setByIndices (int bank, int preset)
{
    // Both names are read under one lock so they come from a single store state. With no store
    // they stay empty, and setLoaded then clears the selection.
    juce::String b, p;

    if (store != nullptr)
    {
        const juce::ScopedLock storeLock (store->getLock());
        b = store->getBankName (bank);
        p = store->getPresetName (bank, preset);
    }

    setLoaded (bank, preset, b, p);
}

void PresetSelection::setLoaded (int bank, int preset, const juce::String& loadedBankName, const juce::String& loadedPresetName)
{
    if (loadedBankName.isNotEmpty() && loadedPresetName.isNotEmpty())
    {
        bankName = loadedBankName;
        presetName = loadedPresetName;
        bankIndex = bank;
        presetIndex = preset;
        resolve();
    }
    else
    {
        bankName = presetName = {};
        bankIndex = presetIndex = -1;
    }
}

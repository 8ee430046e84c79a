/*
 * Copies every bank's name, path, writability, folders and preset names from the shared store
 * while holding its lock once. Callers can then use the copy without the lock.
 */
#include "browser/PresetStoreSnapshot.h"

#include "data/SharedPresets.h"

PresetStoreSnapshot PresetStoreSnapshot::take (const SharedPresets& store)
{
    PresetStoreSnapshot snapshot;
    const juce::ScopedLock sl (store.getLock());
    // The jmax keeps a negative bank count from wrapping when cast to size_t.
    snapshot.banks.resize ((size_t) juce::jmax (0, store.getNumBanks()));

    for (int b = 0; b < (int) snapshot.banks.size(); ++b)
    {
        auto& bank = snapshot.banks[(size_t) b];
        bank.identity = { store.getBankName (b), store.getBankPath (b) };
        bank.writable = store.isBankWritable (b);
        bank.folders = store.getFolders (b);

        for (int p = 0; p < store.getPresetCount (b); ++p)
            bank.presets.add (store.getPresetName (b, p));
    }

    return snapshot;
}

/*
 * Captures a bank's name and path under the store's lock, and later finds the bank again by that
 * pair: first at the remembered index, then by a scan.
 */
#include "browser/BankIdentity.h"

#include "data/SharedPresets.h"

BankIdentity BankIdentity::of (const SharedPresets& store, int bankIndex)
{
    const juce::ScopedLock sl (store.getLock());
    return { store.getBankName (bankIndex), store.getBankPath (bankIndex) };
}

bool BankIdentity::isAt (const SharedPresets& store, int bankIndex) const
{
    const juce::ScopedLock sl (store.getLock());
    // The range check comes first, so a negative or past-the-end index never reaches the name
    // lookups.
    return bankIndex >= 0 && bankIndex < store.getNumBanks() && store.getBankName (bankIndex) == name
           && store.getBankPath (bankIndex) == path;
}

int BankIdentity::indexIn (const SharedPresets& store, int hint) const
{
    const juce::ScopedLock sl (store.getLock());

    if (isAt (store, hint))
        return hint;

    // An out-of-range hint such as -1 falls through to here; the first bank matching both fields
    // wins.
    for (int b = 0; b < store.getNumBanks(); ++b)
        if (isAt (store, b))
            return b;

    return -1;
}

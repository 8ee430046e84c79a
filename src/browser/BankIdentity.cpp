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
    return bankIndex >= 0 && bankIndex < store.getNumBanks() && store.getBankName (bankIndex) == name
           && store.getBankPath (bankIndex) == path;
}

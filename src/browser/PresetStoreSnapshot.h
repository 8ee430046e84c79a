#pragma once

#include "browser/BankIdentity.h"

#include <vector>

class SharedPresets;

// The bank lists of the shared store, copied in one go under the store's lock, for building a
// tree or a menu. The lock is not held while the host is asked anything: the processor takes
// its selection lock before the store's, and a host program change on another thread would
// otherwise deadlock with the message thread.
struct PresetStoreSnapshot
{
    struct Bank
    {
        BankIdentity identity;
        bool writable = false;
        juce::StringArray presets; // full names, in store order
        juce::StringArray folders; // folder paths, in list order
    };

    std::vector<Bank> banks;

    static PresetStoreSnapshot take (const SharedPresets& store);
};

#pragma once

#include <juce_core/juce_core.h>

class SharedPresets;

// A bank as the browser saw it: its display name and its file. Bank indices move when another
// plug-in instance adds or deletes banks in the shared store, and scanned display names can
// repeat, so an action checks both before it touches the index it captured.
struct BankIdentity
{
    juce::String name, path;

    static BankIdentity of (const SharedPresets& store, int bankIndex);

    // Whether the store still holds this bank at that index.
    bool isAt (const SharedPresets& store, int bankIndex) const;
};

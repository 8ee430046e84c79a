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

    // Where the store holds this bank now: `hint` when it still stands there, else the index it
    // moved to; -1 when it holds no bank of this name and file any more.
    int indexIn (const SharedPresets& store, int hint) const;
};

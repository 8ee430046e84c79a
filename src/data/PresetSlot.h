#pragma once

#include <juce_core/juce_core.h>

// One preset of a bank: its full name ("Leads/Bright/Glass") and the container entry that
// holds it (empty for a preset added in memory until the bank is written).
struct PresetSlot
{
    juce::String name;
    juce::String entryName;
};

#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>

// The one preset store of a process, shared by every processor through a counted handle.
class SharedPresets
{
public:
    // The process-wide store, created empty when no other instance holds it.
    static std::shared_ptr<SharedPresets> acquire();

    int getNumBanks() const noexcept { return 0; }
    int getNumPresets (int bankIndex) const noexcept { juce::ignoreUnused (bankIndex); return 0; }
    juce::String getBankDisplayName (int bankIndex) const { juce::ignoreUnused (bankIndex); return {}; }
    juce::String getPresetName (int bankIndex, int presetIndex) const { juce::ignoreUnused (bankIndex, presetIndex); return {}; }

    // (bank index, preset index) of a preset by names, or (-1, -1).
    std::pair<int, int> locatePreset (const juce::String& bankName, const juce::String& presetName) const;
};

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class SharedPresets;
struct PresetSelection;

// The host's programs: one per preset of the store when the processor was made.
class ProgramList
{
public:
    struct ProgramEntry { juce::String bankName, presetName; };

    void rebuild (const SharedPresets& store);
    int size() const noexcept { return (int) programs.size(); }
    const ProgramEntry* getEntry (int index) const noexcept;
    juce::String getName (int index) const;
    int indexOf (const SharedPresets& store, int bankIndex, int presetIndex) const;
    int getCurrentIndex (const SharedPresets& store, PresetSelection& selection);

    // The index reported while the selection names no listed program (a state restore puts
    // back the one the host saw).
    void setCurrentIndex (int index) noexcept { currentIndex = index; }

private:
    std::vector<ProgramEntry> programs;
    int currentIndex = 0;
};

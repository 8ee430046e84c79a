#include "PresetSelection.h"

#include "SharedPresets.h"

void PresetSelection::resolve()
{
    if (bankName.isEmpty() || presetName.isEmpty() || store == nullptr)
    {
        bankIndex = presetIndex = -1;
        return;
    }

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
    juce::String b, p;

    if (store != nullptr)
    {
        b = store->getBankName (bank);
        p = store->getPresetName (bank, preset);
    }

    if (b.isNotEmpty() && p.isNotEmpty())
    {
        bankName = b;
        presetName = p;
        bankIndex = bank;
        presetIndex = preset;
    }
    else
    {
        bankName = presetName = {};
        bankIndex = presetIndex = -1;
    }
}

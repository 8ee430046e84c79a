#include "PresetHost.h"

#include "SharedPresets.h"

namespace orv
{
bool PresetHost::stepPreset (int delta)
{
    auto& store = getPresetStore();
    juce::Array<std::pair<int, int>> all;

    for (int b = 0; b < store.getNumBanks(); ++b)
        for (int p = 0; p < store.getPresetCount (b); ++p)
            all.add ({ b, p });

    if (all.isEmpty())
        return false;

    const auto current = std::make_pair (getCurrentBankIndex(), getCurrentPresetIndex());
    const int n = all.size();
    const int k = all.indexOf (current);
    const int target = k >= 0 ? (k + n + delta) % n : (delta > 0 ? 0 : n - 1);

    return loadPreset (all[target].first, all[target].second);
}
} // namespace orv

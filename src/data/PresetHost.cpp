/*
 * Steps through presets and captures preset values for any host that implements the abstract
 * PresetHost calls. stepPreset lists every bank and preset pair under the store's lock, then loads
 * the chosen one after releasing it. capturePresetValues flushes pending parameter changes before
 * reading the parameters and adding the extra state, chain and format version.
 */
#include "PresetHost.h"

#include "PresetParameters.h"
#include "SharedPresets.h"

#include <utility>

namespace orv
{
bool PresetHost::stepPreset (int delta)
{
    const auto current = std::make_pair (getCurrentBankIndex(), getCurrentPresetIndex());
    std::pair<int, int> target;
    {
        auto& store = getPresetStore();
        const juce::ScopedLock storeLock (store.getLock()); // one listing of one state of the store
        juce::Array<std::pair<int, int>> all;

        for (int b = 0; b < store.getNumBanks(); ++b)
            for (int p = 0; p < store.getPresetCount (b); ++p)
                all.add ({ b, p });

        if (all.isEmpty())
            return false;

        const int n = all.size();
        const int k = all.indexOf (current);
        // With 10 presets and the current one at 9, +1 gives (9+10+1)%10 = 0, wrapping to the
        // first; from 0, -1 gives 9.
        target = all[k >= 0 ? (k + n + delta) % n : (delta > 0 ? 0 : n - 1)];
    }

    // The lock is released before loading, so loadPreset runs outside it.
    return loadPreset (target.first, target.second);
}

juce::StringPairArray PresetHost::capturePresetValues() const
{
    flushPendingParameterChanges();
    auto values = capturePresetParameters (getParameters());
    captureExtraState (values);
    values.set ("__FX_CHAIN__", getFxChainString());
    values.set ("__FORMAT_VERSION__", juce::String (getPresetFormatVersion()));
    return values;
}
} // namespace orv

#include "SharedPresets.h"

#include <mutex>

std::shared_ptr<SharedPresets> SharedPresets::acquire()
{
    static std::mutex mutex;
    static std::weak_ptr<SharedPresets> current;

    std::lock_guard<std::mutex> lock (mutex);
    auto store = current.lock();

    if (store == nullptr)
    {
        store = std::make_shared<SharedPresets>();
        current = store;
    }

    return store;
}

std::pair<int, int> SharedPresets::locatePreset (const juce::String& bankName, const juce::String& presetName) const
{
    for (int b = 0; b < getNumBanks(); ++b)
        if (getBankDisplayName (b) == bankName)
            for (int p = 0; p < getNumPresets (b); ++p)
                if (getPresetName (b, p) == presetName)
                    return { b, p };

    return { -1, -1 };
}

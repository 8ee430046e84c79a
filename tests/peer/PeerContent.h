#pragma once

#include "data/Sequence.h"
#include "data/SharedPresets.h"

// What the bank peer and the tests that drive it store under a name, so either side can tell
// that every preset and sequence reads back as the one saved under that name.
namespace peer
{
inline juce::StringPairArray presetParams (const juce::String& name)
{
    juce::StringPairArray pairs;
    pairs.set ("Owner", name);
    pairs.set ("VocAtt", juce::String (name.hashCode() % 1000));
    return pairs;
}

inline Sequence sequenceFor (const juce::String& name)
{
    Sequence s;
    s.frames = 3 + (int) ((unsigned) name.hashCode() % 5);
    s.bins = 4;
    s.binSpacing = 21.5f;
    s.framePeriod = 5.8f;
    s.beats = 1.0f;
    s.levels.resize ((size_t) s.frames * (size_t) s.bins);
    juce::Random r (name.hashCode64());

    for (auto& l : s.levels)
        l = (std::uint8_t) r.nextInt (256);

    s.normalise();
    return s;
}

// The index of the bank shown under that name, or -1.
inline int bankNamed (const SharedPresets& store, const juce::String& name)
{
    for (int b = 0; b < store.getNumBanks(); ++b)
        if (store.getBankName (b) == name)
            return b;

    return -1;
}
} // namespace peer

#include "ParameterCache.h"

#include <cmath>


void ParameterCache::fill (juce::AudioProcessorValueTreeState& state)
{
    auto& table = parameterTable();

    for (auto& indices : indicesOfKind)
        indices.clear();

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* p = state.getParameter (table[(size_t) i].id);
        parameters[(size_t) i] = p;
        kinds[(size_t) i] = dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr ? Kind::floating
                            : dynamic_cast<juce::AudioParameterInt*> (p) != nullptr  ? Kind::integer
                            : dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? Kind::choice
                                                                                      : Kind::other;
        lastSent[(size_t) i] = p != nullptr ? p->getValue() : 0.0f;
        lastValue[(size_t) i] = p != nullptr ? p->convertFrom0to1 (lastSent[(size_t) i]) : 0.0f;
        lastStored[(size_t) i] = p != nullptr ? storedValue (i) : 0.0f;

        if (p != nullptr)
            indicesOfKind[(size_t) kinds[(size_t) i]].push_back (i);
    }
}

float ParameterCache::storedValue (int index) const noexcept
{
    auto* p = parameters[(size_t) index];

    // getValue() converts the stored real value to 0..1 (for a skewed range through a power);
    // the stored value itself changes exactly when that result does.
    switch (kinds[(size_t) index])
    {
        case Kind::floating: return static_cast<juce::AudioParameterFloat*> (p)->get();
        case Kind::integer:  return (float) static_cast<juce::AudioParameterInt*> (p)->get();
        case Kind::choice:   return (float) static_cast<juce::AudioParameterChoice*> (p)->getIndex();
        case Kind::other:    break;
    }

    return p->getValue();
}

juce::RangedAudioParameter* ParameterCache::getParameter (int index) const noexcept
{
    if (index < 0 || index >= kNumParameters)
        return nullptr;

    return parameters[(size_t) index];
}

void ParameterCache::send (ParameterReceiver& engine, int index, float normalised)
{
    // A host can set a normalised value to NaN (jlimit lets it through): the engine keeps what
    // it had, and lastSent stays at that value, so the next good value is sent as a change.
    if (! std::isfinite (normalised))
        return;

    auto* p = parameters[(size_t) index];
    const auto value = p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));

    if (! std::isfinite (value))
        return;

    lastSent[(size_t) index] = normalised;
    lastValue[(size_t) index] = value;
    engine.setParameter (index, value);
}

void ParameterCache::pushAllParameters (ParameterReceiver* engine)
{
    if (engine == nullptr)
        return;

    for (int i = 0; i < kNumParameters; ++i)
        if (parameters[(size_t) i] != nullptr)
            send (*engine, i, parameters[(size_t) i]->getValue());
}

void ParameterCache::pushChangedParameters (ParameterReceiver* engine)
{
    if (engine == nullptr)
        return;

    // First find what changed, kind by kind (a loop without a switch per parameter); then, in
    // the rare block where something did, handle the changes in index order. A NaN never
    // compares equal, so it counts as changed.
    std::array<float, kNumParameters> stored;
    std::array<bool, kNumParameters> changed {};
    int numChanged = 0;

    auto scan = [&] (Kind kind, auto&& read)
    {
        for (const int i : indicesOfKind[(size_t) kind])
        {
            const float value = read (parameters[(size_t) i]);

            if (! (value == lastStored[(size_t) i]))
            {
                stored[(size_t) i] = value;
                changed[(size_t) i] = true;
                ++numChanged;
            }
        }
    };

    scan (Kind::floating, [] (juce::RangedAudioParameter* p) { return static_cast<juce::AudioParameterFloat*> (p)->get(); });
    scan (Kind::integer, [] (juce::RangedAudioParameter* p) { return (float) static_cast<juce::AudioParameterInt*> (p)->get(); });
    scan (Kind::choice, [] (juce::RangedAudioParameter* p) { return (float) static_cast<juce::AudioParameterChoice*> (p)->getIndex(); });
    scan (Kind::other, [] (juce::RangedAudioParameter* p) { return p->getValue(); });

    for (int i = 0; i < kNumParameters && numChanged > 0; ++i)
    {
        if (! changed[(size_t) i])
            continue;

        --numChanged;
        lastStored[(size_t) i] = stored[(size_t) i];
        const auto v = parameters[(size_t) i]->getValue();

        // A NaN never compares equal: it goes to send(), which drops it.
        if (! (v == lastSent[(size_t) i]))
            send (*engine, i, v);
    }
}

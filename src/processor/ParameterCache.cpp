#include "ParameterCache.h"

#include <cmath>


void ParameterCache::fill (juce::AudioProcessorValueTreeState& state)
{
    auto& table = parameterTable();

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* p = state.getParameter (table[(size_t) i].id);
        parameters[(size_t) i] = p;
        lastSent[(size_t) i] = p != nullptr ? p->getValue() : 0.0f;
    }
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

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* p = parameters[(size_t) i];

        if (p == nullptr)
            continue;

        const auto v = p->getValue();

        // A NaN never compares equal: it goes to send(), which drops it.
        if (! (v == lastSent[(size_t) i]))
            send (*engine, i, v);
    }
}

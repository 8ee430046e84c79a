// Feeds arbitrary bytes to the preset reader's path: the bounded JSON parser, then applying
// whatever "params" it yields to a processor's parameters. Every parameter must stay legal.
#include "FuzzEntryPoint.h"
#include "data/PresetParameters.h"
#include "data/SafeJson.h"
#include "processor/OrvaneAudioProcessor.h"

#include <cstdlib>

namespace
{
// One instance for the whole run, never destroyed: JUCE's shutdown must not run from static
// destructors, after its own statics are gone.
OrvaneAudioProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new OrvaneAudioProcessor();
    juce::ignoreUnused (juce);
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var preset;

    if (! parseJsonSafely (data, size, preset))
        return 0;

    auto& p = processor();
    const auto params = jsonIsObject (preset) && preset.hasProperty ("params") ? preset["params"] : preset;
    applyPresetParameters (params, p.getParameters(), [] (const juce::String& id) { return id == "MpeEnable"; });

    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();

        if (! (v >= 0.0f && v <= 1.0f))
            std::abort();
    }

    return 0;
}

// Feeds arbitrary bytes to the preset reader's path: the bounded JSON parser, then applying
// whatever "params" it yields to a processor's parameters. Every parameter must stay legal.
#include "FuzzEntryPoint.h"
#include "FuzzProcessor.h"
#include "data/PresetParameters.h"
#include "data/SafeJson.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var preset;

    if (! parseJsonSafely (data, size, preset))
        return 0;

    auto& p = fuzzProcessor();
    const auto params = jsonIsObject (preset) && preset.hasProperty ("params") ? preset["params"] : preset;
    applyPresetParameters (params, p.getParameters(), [] (const juce::String& id) { return id == "MpeEnable"; });

    abortUnlessParametersLegal (p);

    return 0;
}

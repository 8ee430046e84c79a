// Feeds arbitrary bytes to the plug-in's state restore. Whatever happens, the processor
// must stay whole: all parameters legal, the loading flag clear, and its own state must
// still save and restore.
#include "FuzzEntryPoint.h"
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
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    if (p.isLoading())
        std::abort();

    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();

        if (! (v >= 0.0f && v <= 1.0f))
            std::abort();
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    return 0;
}

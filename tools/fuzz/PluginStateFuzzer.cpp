// Feeds arbitrary bytes to the plug-in's state restore. Whatever happens, the processor
// must stay whole: all parameters legal, the loading flag clear, and its own state must
// still save and restore.
#include "FuzzEntryPoint.h"
#include "FuzzProcessor.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzzProcessor();
    p.setStateInformation (data, (int) size);

    if (p.isLoading())
        std::abort();

    abortUnlessParametersLegal (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    return 0;
}

/*
 * Maps module type names to new module objects and to the first index of each type's parameter
 * block. Both lookups match names exactly. An unknown name gives a null module or -1.
 */
#include "FxModuleFactory.h"

#include "BassModule.h"
#include "ChorusModule.h"
#include "CompressorModule.h"
#include "DjFilterModule.h"
#include "EchoModule.h"
#include "EqModule.h"
#include "ExciterModule.h"
#include "FormantModule.h"
#include "LimiterModule.h"
#include "ReverbModule.h"
#include "WaveshaperModule.h"
#include "engine/ParamIndex.h"

// The order here matches moduleBlocks and the parameter block order.
const char* const fxModuleTypeNames[11] = { "Chorus", "Echo", "Reverb", "Waveshaper", "Compressor", "DjFilter",
                                            "EQ", "Vowel", "Exciter", "Bass", "Limiter" };

namespace
{
struct ModuleBlock { const char* name; int enableIndex; };

// The enable switch of each module type: the first index of its parameter block.
const ModuleBlock moduleBlocks[] = {
    { "Chorus", ParamIndex::chorusEnable },
    { "Echo", ParamIndex::echoEnable },
    { "Reverb", ParamIndex::reverbEnable },
    { "Waveshaper", ParamIndex::waveshaperEnable },
    { "Compressor", ParamIndex::compressorEnable },
    { "DjFilter", ParamIndex::djFilterEnable },
    { "EQ", ParamIndex::eqEnable },
    { "Vowel", ParamIndex::vowelEnable },
    { "Exciter", ParamIndex::exciterEnable },
    { "Bass", ParamIndex::bassEnable },
    { "Limiter", ParamIndex::limiterEnable },
};

// Linear search with exact string comparison. It returns null when no entry has the name.
const ModuleBlock* findBlock (const juce::String& name)
{
    for (auto& block : moduleBlocks)
        if (name == block.name)
            return &block;

    return nullptr;
}
} // namespace

// Each name builds exactly one class. "Vowel" builds a FormantModule. Any other name returns an
// empty pointer.
std::unique_ptr<IFxModule> createFxModule (const juce::String& name)
{
    if (name == "Chorus") return std::make_unique<ChorusModule>();
    if (name == "Echo") return std::make_unique<EchoModule>();
    if (name == "Reverb") return std::make_unique<ReverbModule>();
    if (name == "Waveshaper") return std::make_unique<WaveshaperModule>();
    if (name == "Compressor") return std::make_unique<CompressorModule>();
    if (name == "DjFilter") return std::make_unique<DjFilterModule>();
    if (name == "EQ") return std::make_unique<EqModule>();
    if (name == "Vowel") return std::make_unique<FormantModule>();
    if (name == "Exciter") return std::make_unique<ExciterModule>();
    if (name == "Bass") return std::make_unique<BassModule>();
    if (name == "Limiter") return std::make_unique<LimiterModule>();

    return {};
}

// Unknown names give -1, which FxRack::setParameter rejects.
int fxModuleEnableParameterIndex (const juce::String& name)
{
    auto* block = findBlock (name);
    return block != nullptr ? block->enableIndex : -1;
}

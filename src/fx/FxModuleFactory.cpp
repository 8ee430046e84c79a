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

const char* const fxModuleTypeNames[11] = { "Chorus", "Echo", "Reverb", "Waveshaper", "Compressor", "DjFilter",
                                            "EQ", "Vowel", "Exciter", "Bass", "Limiter" };

namespace
{
struct ModuleBlock { const char* name; int enableIndex; };

// The enable switch of each module type: the first index of its parameter block.
const ModuleBlock moduleBlocks[] = {
    { "Chorus", 62 }, { "Echo", 65 },     { "Reverb", 78 },  { "Waveshaper", 83 }, { "Compressor", 89 }, { "DjFilter", 95 },
    { "EQ", 98 },     { "Vowel", 111 },   { "Exciter", 124 }, { "Bass", 130 },      { "Limiter", 136 },
};

const ModuleBlock* findBlock (const juce::String& name)
{
    for (auto& block : moduleBlocks)
        if (name == block.name)
            return &block;

    return nullptr;
}
} // namespace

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

int fxModuleEnableParameterIndex (const juce::String& name)
{
    auto* block = findBlock (name);
    return block != nullptr ? block->enableIndex : -1;
}

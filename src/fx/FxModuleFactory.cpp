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
#include "PassThroughModule.h"
#include "ReverbModule.h"
#include "WaveshaperModule.h"

const char* const fxModuleTypeNames[11] = { "Chorus", "Echo", "Reverb", "Waveshaper", "Compressor", "DjFilter",
                                            "EQ", "Vowel", "Exciter", "Bass", "Limiter" };

namespace
{
struct ModuleBlock { const char* name; int first; int last; bool enabledInitially; };

// Parameter blocks of the module types; the first index of each is its enable switch.
const ModuleBlock moduleBlocks[] = {
    { "Chorus", 62, 64, true },       { "Echo", 65, 77, true },      { "Reverb", 78, 82, true },
    { "Waveshaper", 83, 88, false },  { "Compressor", 89, 94, true }, { "DjFilter", 95, 97, true },
    { "EQ", 98, 110, false },         { "Vowel", 111, 123, false },  { "Exciter", 124, 129, false },
    { "Bass", 130, 135, false },      { "Limiter", 136, 138, false },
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
    auto* block = findBlock (name);

    if (block == nullptr)
        return {};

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

    return std::make_unique<PassThroughModule> (block->name, (unsigned) block->first, (unsigned) block->last,
                                                block->enabledInitially);
}

int fxModuleEnableParameterIndex (const juce::String& name)
{
    auto* block = findBlock (name);
    return block != nullptr ? block->first : -1;
}

#include "AnalyzerNameAlias.h"

namespace
{
// Before analyzers were filed in folders they went by their bare names; the two compact
// layouts were merged into one.
const char* const aliases[][2] = {
    { "Studio 16", "Classic/Studio 16" },
    { "Precision 22", "Classic/Precision 22" },
    { "Compact 18", "Classic/Compact 18" },
    { "Compact 18 Lite", "Classic/Compact 18" },
    { "Ensemble 11", "Classic/Ensemble 11" },
    { "Broadcast 20", "Classic/Broadcast 20" },
    { "Modular 15", "Classic/Modular 15" },
    { "Pedal 14", "Classic/Pedal 14" },
    { "Thirds 24", "Modern/Thirds 24" },
};
} // namespace

juce::String analyzerNameAlias (const juce::String& name)
{
    for (const auto& pair : aliases)
        if (name == pair[0])
            return pair[1];

    return name;
}

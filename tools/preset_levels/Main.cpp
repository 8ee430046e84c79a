// orvane_preset_levels: renders every factory preset of a built bundle and prints its level,
// its loudest peak and, for presets that play the live input, how well speech comes through.
//
//   orvane_preset_levels <Orvane.vst3> [--tab-separated]

#include "FactoryPresetRenderer.h"
#include "PresetLevels.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2 || argc > 3 || (argc == 3 && juce::String (argv[2]) != "--tab-separated"))
    {
        std::fprintf (stderr, "usage: orvane_preset_levels <Orvane.vst3> [--tab-separated]\n");
        return 2;
    }

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    FactoryPresetRenderer renderer (bundle);
    juce::String error = renderer.getError();
    std::vector<PresetLevels> presets;

    if (error.isEmpty())
        presets = measureFactoryPresets (renderer, error);

    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "orvane_preset_levels: %s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("%s", (argc == 3 ? formatTabSeparated (presets) : formatTable (presets)).toRawUTF8());
    return 0;
}

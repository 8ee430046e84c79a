/*
 * Defines the factory presets as data and turns any one of them into the property object that a
 * preset stores. makeFactoryPresets gives each preset a name, an analyzer, a voice, a sequence, an
 * effect chain, and only the parameters it moves away from their defaults. makePresetParams starts
 * from every parameter's layout default and applies those overrides after checking each id and
 * range. It then adds entries for the analyzer, voice, sequence, chain and format version. Only
 * parameter values are checked; the name strings pass through as they stand.
 */
#include "FactoryPresets.h"

#include "data/PresetHost.h"
#include "processor/ParameterTable.h"

#include <cmath>

namespace
{
// Used by Init, Vowel Round and Formant Sweep. Every chain in this file, this one included, ends
// with the Limiter.
const char* const defaultChain = "Chorus,Echo,Reverb,Compressor,Limiter";

// Bounds of one table entry; whole marks integer-kind parameters, which must be given as whole
// numbers.
struct Range
{
    float minimum, maximum;
    bool whole;
};

// A table entry carries either a synth definition or an effect definition. The synth one is used
// when present; otherwise the entry is read as an effect parameter.
Range rangeOf (const ParameterTableEntry& entry)
{
    if (entry.definition != nullptr)
        return { entry.definition->minimum, entry.definition->maximum, entry.definition->kind == ParameterDefinition::integer };

    return { entry.fxDefinition->minimum, entry.fxDefinition->maximum, entry.fxDefinition->kind == FxParameterDefinition::integer };
}
} // namespace

// Levels: played with the same phrase and chord, every preset sits within 3 dB of "Init" (its
// output gain, compressor make-up or limiter set for that), and none reaches full scale with
// eight notes at full velocity. tools/preset_levels measures them; a test holds them there.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // Each entry gives the name, analyzer, voice, sequence (empty for none), chain, and changed
    // values, in that order. Every voice is the analyzer's name followed by /Precise or /Punch.
    std::vector<FactoryPreset> presets;

    // Every parameter at its default, the default analyzer with its first voice, the default chain.
    presets.push_back ({ "Init", "Modern/Bark 24", "Modern/Bark 24/Precise", "", defaultChain, {} });

    // Words first: one voice per note (no unison beating), a bright carrier, followers fast
    // enough for consonants and smooth enough not to buzz, nothing that smears in time.
    presets.push_back ({ "Leads/Clear Voice", "Modern/Bark 24", "Modern/Bark 24/Precise", "", "Limiter",
                         { { "VocAtt", 2.0f }, { "VocRel", 10.0f }, { "NumUnisonVoices", 1 }, { "OscTone", 0.9f },
                           { "OscColor", 0.8f } } });

    // Int literals convert to float. For integer-kind parameters, makePresetParams also rejects
    // any value that is not whole, so 1.5 there would stop the bank.
    presets.push_back ({ "Leads/Robot Talk", "Classic/Studio 16", "Classic/Studio 16/Punch", "",
                         "Waveshaper,Compressor,Echo,Limiter",
                         { { "VocAtt", 0.3f }, { "VocRel", 25.0f }, { "MonoPoly", 0 }, { "Glide", 0.06f },
                           { "NumUnisonVoices", 1 }, { "OscTone", 0.6f }, { "OscColor", 0.6f },
                           { "WaveshaperEnable", 1 }, { "WaveshaperCurve", 1 }, { "WaveshaperDrive", 0.35f },
                           { "WaveshaperMix", 0.35f }, { "CompressorThreshold", -22.0f }, { "CompressorMakeup", 3.0f },
                           { "EchoEnable", 1 }, { "EchoWetDry", 0.25f }, { "EchoFeedback", 0.35f } } });

    // Effects named in the chain come with their own settings here. For example, EQ and Echo in
    // the chain pair with EqEnable and EchoEnable set to 1.
    presets.push_back ({ "Leads/Talkbox", "Classic/Precision 22", "Classic/Precision 22/Precise", "",
                         "EQ,Compressor,Echo,Limiter",
                         { { "VocAtt", 2.0f }, { "VocRel", 10.0f }, { "MonoPoly", 0 }, { "Glide", 0.03f },
                           { "NumUnisonVoices", 1 }, { "FiltBypass", 0 }, { "FilterPass", 1 }, { "FilterCut", 0.62f },
                           { "FilterRes", 0.3f }, { "VibAmt", 0.3f }, { "VibSync", 0 }, { "VibRate", 5.5f }, { "VibTime", 0.35f },
                           { "EqEnable", 1 }, { "EqLsGain", -4.0f }, { "EqB1Freq", 1500.0f }, { "EqB1Gain", 4.0f },
                           { "CompressorThreshold", -36.0f }, { "CompressorMakeup", 16.0f }, { "EchoEnable", 1 },
                           { "EchoWetDry", 0.15f } } });

    // A misspelled id is not caught here. makePresetParams reports it, naming the preset and the
    // unknown id.
    presets.push_back ({ "Leads/Vowel Morph", "Modern/Bark 24", "Modern/Bark 24/Punch", "",
                         "Vowel,Exciter,Compressor,Limiter",
                         { { "MonoPoly", 0 }, { "Glide", 0.04f }, { "NumUnisonVoices", 1 },
                           { "VowelEnable", 1 }, { "VowelMorph", 0.3f }, { "VowelLfoDepth", 0.6f },
                           { "VowelLfoSync", 1 }, { "VowelMix", 0.5f }, { "ExciterEnable", 1 },
                           { "ExciterAmount", 0.3f }, { "CompressorMakeup", 8.0f } } });

    presets.push_back ({ "Pads/Choir", "Classic/Ensemble 11", "Classic/Ensemble 11/Precise", "",
                         "Chorus,Reverb,Limiter",
                         { { "VocRel", 25.0f }, { "NumUnisonVoices", 6 }, { "UnisonMode", 1 },
                           { "UnisonDetuneAmt", 0.25f }, { "UnisonPanAmt", 0.9f }, { "AmpEnvA", 0.8f },
                           { "AmpEnvS", 0.9f }, { "AmpEnvR", 1.5f }, { "ChorusWetDry", 0.35f },
                           { "ChorusIntensity", 0.5f }, { "ReverbWetDry", 0.2f }, { "ReverbRoomSize", 0.75f },
                           { "ReverbDamping", 0.4f }, { "OutputGain", 0.6f } } });

    // Every preset that names a sequence also sets VocSource to 1. Four of them (Vowel Round,
    // Gated Pulse, Step Vowels and Wah Keys) also set SeqTrigger to 1.
    presets.push_back ({ "Pads/Ooh Aah Choir", "Modern/Thirds 24", "Modern/Thirds 24/Precise", "Vowels/Ooh Aah",
                         "Chorus,Reverb,Limiter",
                         { { "VocSource", 1 }, { "NumUnisonVoices", 5 }, { "UnisonMode", 1 },
                           { "UnisonDetuneAmt", 0.3f }, { "AmpEnvA", 0.6f }, { "AmpEnvR", 1.2f },
                           { "ChorusWetDry", 0.3f }, { "ReverbWetDry", 0.3f }, { "ReverbRoomSize", 0.8f },
                           { "OutputGain", 0.6f } } });

    // FiltBypass 0 appears in each preset that sets FilterCut or FilterRes: Talkbox, Modular Drift
    // and Studio Strings.
    presets.push_back ({ "Pads/Modular Drift", "Classic/Modular 15", "Classic/Modular 15/Precise", "",
                         "Chorus,Echo,Reverb,Limiter",
                         { { "NumUnisonVoices", 4 }, { "UnisonDetuneAmt", 0.2f }, { "AmpEnvA", 0.4f },
                           { "AmpEnvR", 1.0f }, { "FiltBypass", 0 }, { "FilterCut", 0.5f }, { "FilterRes", 0.25f },
                           { "FiltLFOAmt", 0.25f }, { "FiltLFOSyncRate", 4 }, { "VibAmt", 0.15f },
                           { "EchoEnable", 1 }, { "EchoWetDry", 0.2f }, { "EchoPingPong", 1 },
                           { "ReverbWetDry", 0.15f }, { "ReverbRoomSize", 0.7f }, { "OutputGain", 0.6f } } });

    presets.push_back ({ "Pads/Studio Strings", "Classic/Studio 16", "Classic/Studio 16/Precise", "",
                         "EQ,Chorus,Reverb,Limiter",
                         { { "NumUnisonVoices", 8 }, { "UnisonMode", 1 }, { "UnisonDetuneAmt", 0.25f },
                           { "AmpEnvA", 0.3f }, { "AmpEnvR", 0.8f }, { "FiltBypass", 0 }, { "FilterCut", 0.55f },
                           { "EqEnable", 1 }, { "EqLsGain", -3.0f }, { "EqHsGain", 2.0f },
                           { "ChorusWetDry", 0.3f }, { "ReverbWetDry", 0.18f }, { "ReverbRoomSize", 0.75f },
                           { "OutputGain", 0.6f } } });

    presets.push_back ({ "Sequenced/Vowel Round", "Modern/Bark 24", "Modern/Bark 24/Punch", "Vowels/A E I O U Round",
                         defaultChain,
                         { { "VocSource", 1 }, { "SeqTrigger", 1 }, { "NumUnisonVoices", 2 },
                           { "EchoEnable", 1 }, { "EchoWetDry", 0.2f } } });

    // Sequence names such as this one are stored verbatim; nothing in this file checks that a bank
    // provides them.
    presets.push_back ({ "Sequenced/Gated Pulse", "Classic/Compact 18", "Classic/Compact 18/Punch", "Rhythm/Sixteenth Gate",
                         "Compressor,DjFilter,Echo,Limiter",
                         { { "VocAtt", 0.2f }, { "VocRel", 5.0f }, { "VocSource", 1 }, { "SeqTrigger", 1 },
                           { "AmpEnvA", 0.06f }, { "AmpEnvR", 0.1f }, { "CompressorThreshold", -24.0f },
                           { "CompressorRatio", 6.0f }, { "CompressorMakeup", 7.0f }, { "DjFilterFrequency", 0.55f }, { "EchoEnable", 1 },
                           { "EchoPingPong", 1 }, { "EchoWetDry", 0.3f } } });

    presets.push_back ({ "Sequenced/Step Vowels", "Classic/Broadcast 20", "Classic/Broadcast 20/Punch", "Rhythm/Vowel Steps",
                         "Waveshaper,Chorus,Reverb,Limiter",
                         { { "VocRel", 8.0f }, { "VocSource", 1 }, { "SeqTrigger", 1 }, { "WaveshaperEnable", 1 },
                           { "WaveshaperCurve", 2 }, { "WaveshaperDrive", 0.25f }, { "WaveshaperMix", 0.4f },
                           { "ReverbWetDry", 0.12f }, { "OutputGain", 0.55f } } });

    presets.push_back ({ "Sequenced/Wah Keys", "Modern/Thirds 24", "Modern/Thirds 24/Punch", "Vowels/Wah Eighths",
                         "Compressor,Chorus,Echo,Limiter",
                         { { "VocSource", 1 }, { "SeqTrigger", 1 }, { "AmpEnvD", 0.4f }, { "AmpEnvS", 0.6f },
                           { "CompressorMakeup", 5.0f }, { "EchoEnable", 1 }, { "EchoWetDry", 0.2f } } });

    presets.push_back ({ "Sequenced/Formant Sweep", "Classic/Modular 15", "Classic/Modular 15/Punch", "Sweeps/Formant Rise",
                         defaultChain,
                         { { "VocSource", 1 }, { "NumUnisonVoices", 4 }, { "UnisonDetuneAmt", 0.25f },
                           { "EchoEnable", 1 }, { "EchoPingPong", 1 }, { "EchoWetDry", 0.3f }, { "EchoFeedback", 0.45f },
                           { "ReverbWetDry", 0.2f }, { "ReverbRoomSize", 0.7f },
                           // The resonance grows louder as it rises: the compressor keeps the
                           // swell to a few dB.
                           { "CompressorThreshold", -34.0f }, { "CompressorMakeup", 9.0f } } });

    presets.push_back ({ "Bass/Vocal Bass", "Classic/Pedal 14", "Classic/Pedal 14/Punch", "",
                         "Bass,Compressor,Limiter",
                         { { "MonoPoly", 0 }, { "OscTune", -12 }, { "NumUnisonVoices", 1 }, { "Glide", 0.02f },
                           { "AmpEnvR", 0.1f }, { "BassEnable", 1 }, { "BassSub", 0.4f }, { "BassDrive", 0.3f },
                           { "CompressorMakeup", 5.0f } } });

    presets.push_back ({ "Keys/Vocal Keys", "Modern/Thirds 24", "Modern/Thirds 24/Punch", "",
                         "EQ,Chorus,Reverb,Limiter",
                         { { "AmpEnvD", 0.6f }, { "AmpEnvS", 0.3f }, { "AmpEnvR", 0.4f }, { "NumUnisonVoices", 2 },
                           { "UnisonDetuneAmt", 0.15f }, { "EqEnable", 1 }, { "EqHsGain", 3.0f },
                           { "ReverbWetDry", 0.15f }, { "OutputGain", 0.8f } } });

    // Sets the lowest OutputGain in the list, 0.35, alongside a waveshaper level of −15.
    presets.push_back ({ "FX/Lo-Fi Radio", "Classic/Broadcast 20", "Classic/Broadcast 20/Precise", "",
                         "DjFilter,Waveshaper,EQ,Echo,Limiter",
                         { { "NumUnisonVoices", 1 }, { "DjFilterFrequency", 0.62f }, { "WaveshaperEnable", 1 },
                           { "WaveshaperCurve", 3 }, { "WaveshaperDrive", 0.5f }, { "WaveshaperMix", 0.6f }, { "WaveshaperLevel", -15.0f },
                           { "EqEnable", 1 }, { "EqLsGain", -10.0f }, { "EqB1Freq", 1200.0f }, { "EqB1Gain", 8.0f },
                           { "EqB1Q", 1.5f }, { "EqHsGain", -8.0f }, { "EchoEnable", 1 }, { "EchoWetDry", 0.2f },
                           { "OutputGain", 0.35f } } });

    // Returned in the order pushed, with Init first.
    return presets;
}

// Writes params only on success. On failure, error names the preset and the offending id or value,
// and params is left as it was.
bool makePresetParams (const FactoryPreset& preset, juce::var& params, juce::String& error)
{
    auto& table = parameterTable();
    std::vector<float> values;

    // Every parameter starts at its layout default, so a stored preset holds a complete set even
    // though the preset lists only its changes.
    for (int i = 0; i < kNumParameters; ++i)
        values.push_back (parameterLayoutDefault (i));

    // A duplicate id within one preset is accepted, and its later value wins.
    for (const auto& [id, value] : preset.values)
    {
        // A negative index means the id is not in the table.
        const int index = parameterIndexForId (id);

        if (index < 0)
        {
            error = preset.name + ": no parameter " + id;
            return false;
        }

        const auto range = rangeOf (table[(size_t) index]);

        // The in-range test is negated so that NaN fails too. For example, OscTune −12 passes when
        // it lies inside its range, while 0.5 on a whole parameter fails the rounding test.
        if (! (value >= range.minimum && value <= range.maximum) || (range.whole && value != std::round (value)))
        {
            error = preset.name + ": " + id + " cannot be " + juce::String (value);
            return false;
        }

        values[(size_t) index] = value;
    }

    // The object is made only after every value has passed, so an error never leaves a half-built
    // object behind. The var stored in params holds the reference.
    auto* object = new juce::DynamicObject();

    // Each parameter is written as text under its table id, changed or not.
    for (int i = 0; i < kNumParameters; ++i)
        object->setProperty (table[(size_t) i].id, juce::String (values[(size_t) i]));

    // The double-underscore keys hold the fields that are not parameters. Their strings are not
    // checked against the layouts, voices or sequences that exist.
    object->setProperty ("__ANALYZER__", preset.analyzer);
    object->setProperty ("__VOICE__", preset.voice);
    object->setProperty ("__SEQUENCE__", preset.sequence);
    object->setProperty ("__FX_CHAIN__", preset.chain);
    // Takes the version PresetHost declares, so every factory preset carries that same format
    // version.
    object->setProperty ("__FORMAT_VERSION__", juce::String (orv::PresetHost::formatVersion));
    params = juce::var (object);
    return true;
}

#include "ParameterTable.h"

#include <cmath>
#include <mutex>

namespace
{
// Instrument parameters, in the order they fill indices 0-61, then 139, 140, 141.
const ParameterDefinition instrumentDefinitions[] = {
    { "VocAtt", "Vocoder Attack", 2, 0.2f, 500.0f, 0.65f, 1.0f }, // 0
    { "VocRel", "Vocoder Release", 2, 1.0f, 2000.0f, 3.0f, 1.0f }, // 1
    { "VocShift", "Vocoder Shift", 0, -12.0f, 12.0f, 0.0f, 1.0f }, // 2
    { "VocEmph", "Vocoder Emphasis", 0, -6.0f, 12.0f, 3.0f, 1.0f }, // 3
    { "VocGate", "Vocoder Gate", 0, -90.0f, -20.0f, -70.0f, 1.0f }, // 4
    { "VocFreeze", "Vocoder Freeze", 4, 0.0f, 1.0f, 0.0f, 1.0f }, // 5
    { "VocMon", "Vocoder Monitor", 0, 0.0f, 1.0f, 0.0f, 1.0f }, // 6
    { "VocInGain", "Vocoder Input Gain", 0, -24.0f, 12.0f, 0.0f, 1.0f }, // 7
    { "VocLowCut", "Vocoder Low Cut", 4, 0.0f, 1.0f, 0.0f, 1.0f }, // 8
    { "VocSource", "Vocoder Source", 4, 0.0f, 1.0f, 0.0f, 1.0f }, // 9
    { "SeqSync", "Sequence Sync", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 10
    { "SeqSpeed", "Sequence Speed", 2, 0.25f, 4.0f, 1.0f, 1.0f }, // 11
    { "SeqSyncSpd", "Sequence Sync Speed", 4, 0.0f, 10.0f, 5.0f, 1.0f }, // 12
    { "SeqTrigger", "Sequence Trigger", 4, 0.0f, 2.0f, 0.0f, 1.0f }, // 13
    { "OscFreq", "Oscillator Formant Freq", 0, -18.0f, 18.0f, 0.0f, 1.0f }, // 14
    { "OscFreqMod", "Oscillator Formant Mod", 3, 0.0f, 19.2f, 0.0f, 0.35f }, // 15
    { "OscTone", "Carrier Tone", 0, 0.0f, 1.0f, 0.6666667f, 1.0f }, // 16
    { "OscColor", "Carrier Color", 0, 0.0f, 1.0f, 0.5f, 1.0f }, // 17
    { "FiltBypass", "Filter Bypass", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 18
    { "FilterPass", "Filter Pass", 4, 0.0f, 2.0f, 0.0f, 1.0f }, // 19
    { "FilterCut", "Filter Cutoff", 3, 0.0f, 1.0f, 0.8f, 0.4f }, // 20
    { "FilterRes", "Filter Resonance", 0, 0.0f, 1.0f, 0.1f, 1.0f }, // 21
    { "AmpEnvA", "Amp Envelope Attack", 1, 0.06f, 3.0f, 0.07f, 1.0f }, // 22
    { "AmpEnvD", "Amp Envelope Decay", 1, 0.06f, 3.0f, 0.1f, 1.0f }, // 23
    { "AmpEnvS", "Amp Envelope Sustain", 0, 0.0f, 1.0f, 0.8f, 1.0f }, // 24
    { "AmpEnvR", "Amp Envelope Release", 1, 0.06f, 3.0f, 0.2f, 1.0f }, // 25
    { "AmpEnvSens", "Amp Envelope Sensitivity", 0, 0.0f, 1.0f, 0.6f, 1.0f }, // 26
    { "AmpEnvSync", "Amp Env TempoSync", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 27
    { "OutputGain", "Output Gain", 1, 0.001f, 1.5f, 1.0f, 1.0f }, // 28
    { "PitchEnvAmt", "Pitch Env Amount", 0, -48.0f, 48.0f, 0.0f, 1.0f }, // 29
    { "PitchEnvAtt", "Pitch Env Attack", 1, 0.0001f, 2.0f, 0.0001f, 1.0f }, // 30
    { "PitchEnvTime", "Pitch Env Time", 1, 0.025f, 2.0f, 0.2f, 1.0f }, // 31
    { "PitchEnvSens", "Pitch Env Sensitivity", 0, 0.0f, 1.0f, 0.5f, 1.0f }, // 32
    { "PitchEnvSync", "Pitch Env TempoSync", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 33
    { "FiltLFOAmt", "Filter LFO Amount", 0, 0.0f, 0.5f, 0.0f, 1.0f }, // 34
    { "FiltLFORate", "Filter LFO Rate", 0, 0.01f, 12.0f, 0.5f, 1.0f }, // 35
    { "FiltLFOSync", "Filter LFO TempoSync", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 36
    { "FiltLFOSyncRate", "Filter LFO SyncRate", 4, 0.0f, 19.0f, 2.0f, 1.0f }, // 37
    { "FiltLFOWave", "Filter LFO Waveform", 4, 0.0f, 10.0f, 1.0f, 1.0f }, // 38
    { "FiltLFOTime", "Filter LFO Time", 0, 0.0f, 4.0f, 0.0f, 1.0f }, // 39
    { "FiltLFOPhase", "Filter LFO Phase", 0, -180.0f, 180.0f, 0.0f, 1.0f }, // 40
    { "FiltLFOPW", "Filter LFO Pulse Width", 0, 0.01f, 0.99f, 0.5f, 1.0f }, // 41
    { "VibAmt", "Vibrato Amount", 0, 0.0f, 12.0f, 0.0f, 1.0f }, // 42
    { "VibRate", "Vibrato Rate", 0, 0.01f, 12.0f, 5.0f, 1.0f }, // 43
    { "VibSync", "Vibrato TempoSync", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 44
    { "VibSyncRate", "Vibrato SyncRate", 4, 0.0f, 19.0f, 15.0f, 1.0f }, // 45
    { "VibWave", "Vibrato Waveform", 4, 0.0f, 10.0f, 8.0f, 1.0f }, // 46
    { "VibTime", "Vibrato Time", 0, 0.0f, 4.0f, 0.4f, 1.0f }, // 47
    { "VibPhase", "Vibrato Phase", 0, -180.0f, 180.0f, 0.0f, 1.0f }, // 48
    { "VibPW", "Vibrato Pulse Width", 0, 0.01f, 0.99f, 0.5f, 1.0f }, // 49
    { "ModWhlVibAmt", "Mod Wheel Vibrato Amount", 4, 0.0f, 12.0f, 3.0f, 1.0f }, // 50
    { "NumUnisonVoices", "Num Unison Voices", 4, 1.0f, 8.0f, 3.0f, 1.0f }, // 51
    { "UnisonDetuneAmt", "Unison Detune Amount", 0, 0.0f, 1.0f, 0.1f, 1.0f }, // 52
    { "UnisonMode", "Unison / Ensemble", 4, 0.0f, 1.0f, 0.0f, 1.0f }, // 53
    { "UnisonPanAmt", "Unison Pan Amount", 0, 0.0f, 1.0f, 0.5f, 1.0f }, // 54
    { "NumVoices", "Num Voices", 4, 1.0f, 24.0f, 8.0f, 1.0f }, // 55
    { "MonoPoly", "Mono / Poly", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 56
    { "MonoRetrigger", "Mono Retrigger", 4, 0.0f, 1.0f, 0.0f, 1.0f }, // 57
    { "Glide", "Glide", 0, 0.0f, 0.3f, 0.0f, 1.0f }, // 58
    { "BendRange", "Pitch Bend Range", 4, 1.0f, 24.0f, 12.0f, 1.0f }, // 59
    { "OscTune", "Tuning", 4, -24.0f, 24.0f, 0.0f, 1.0f }, // 60
    { "OscTuneFine", "Tuning Fine", 0, -1.0f, 1.0f, 0.0f, 1.0f }, // 61
    { "MpeEnable", "MPE", 4, 0.0f, 1.0f, 1.0f, 1.0f }, // 139
    { "AmpEnvAT", "Amp Envelope Aftertouch", 0, 0.0f, 1.0f, 0.6f, 1.0f }, // 140
    { "VibAT", "Vibrato Aftertouch", 0, 0.0f, 1.0f, 0.0f, 1.0f }, // 141
};

// Effect module parameters, one contiguous block per module, each starting with its enable switch.
const FxParameterDefinition fxDefinitions[] = {
    { 62, "ChorusEnable", "Chorus Enable", 3, 0.0f, 1.0f, 1.0f },
    { 63, "ChorusWetDry", "Chorus Wet/Dry", 0, 0.0f, 0.5f, 0.33f },
    { 64, "ChorusIntensity", "Chorus Depth", 0, 0.0f, 1.0f, 0.3f },
    { 65, "EchoEnable", "Echo Enable", 3, 0.0f, 1.0f, 1.0f },
    { 66, "EchoWetDry", "Echo Wet/Dry", 0, 0.0f, 1.0f, 0.5f },
    { 67, "EchoLinked", "Echo Linked", 3, 0.0f, 1.0f, 1.0f },
    { 68, "EchoPingPong", "Echo PingPong", 3, 0.0f, 1.0f, 0.0f },
    { 69, "EchoTempoSync", "Echo Tempo Sync", 3, 0.0f, 1.0f, 1.0f },
    { 70, "EchoFeedback", "Echo Feedback", 0, 0.0f, 1.0f, 0.3f },
    { 71, "EchoFreeL", "Echo FreeL", 0, 0.0f, 5.0f, 0.5f },
    { 72, "EchoFreeR", "Echo FreeR", 0, 0.0f, 5.0f, 0.5f },
    { 73, "EchoSyncL", "Echo SyncL", 3, 0.0f, 9.0f, 5.0f },
    { 74, "EchoSyncR", "Echo SyncR", 3, 0.0f, 9.0f, 5.0f },
    { 75, "EchoFeedbackLP", "Echo Feedback LP", 1, 200.0f, 20000.0f, 20000.0f },
    { 76, "EchoFeedbackHP", "Echo Feedback HP", 1, 20.0f, 4000.0f, 20.0f },
    { 77, "EchoFilterEnable", "Echo Filter Enable", 3, 0.0f, 1.0f, 0.0f },
    { 78, "ReverbEnable", "Reverb Enable", 3, 0.0f, 1.0f, 1.0f },
    { 79, "ReverbWetDry", "Reverb Wet/Dry", 1, 0.01f, 1.0f, 0.06f },
    { 80, "ReverbRoomSize", "Reverb Room Size", 0, 0.0f, 1.0f, 0.4f },
    { 81, "ReverbDamping", "Reverb Damping", 0, 0.0f, 1.0f, 0.7f },
    { 82, "ReverbWidth", "Reverb Width", 0, 0.0f, 1.0f, 1.0f },
    { 83, "WaveshaperEnable", "Waveshaper Enable", 3, 0.0f, 1.0f, 0.0f },
    { 84, "WaveshaperCurve", "Waveshaper Curve", 3, 0.0f, 5.0f, 0.0f },
    { 85, "WaveshaperDrive", "Waveshaper Drive", 0, 0.0f, 1.0f, 0.5f },
    { 86, "WaveshaperBias", "Waveshaper Bias", 0, -1.0f, 1.0f, 0.0f },
    { 87, "WaveshaperLevel", "Waveshaper Level", 0, -24.0f, 12.0f, 0.0f },
    { 88, "WaveshaperMix", "Waveshaper Mix", 0, 0.0f, 1.0f, 1.0f },
    { 89, "CompressorEnable", "Compressor Enable", 3, 0.0f, 1.0f, 1.0f },
    { 90, "CompressorThreshold", "Compressor Threshold", 0, -60.0f, 0.0f, -20.0f },
    { 91, "CompressorRatio", "Compressor Ratio", 1, 1.0f, 20.0f, 4.0f },
    { 92, "CompressorAttack", "Compressor Attack", 1, 0.1f, 100.0f, 10.0f },
    { 93, "CompressorRelease", "Compressor Release", 1, 5.0f, 1000.0f, 150.0f },
    { 94, "CompressorMakeup", "Compressor Makeup", 0, -12.0f, 24.0f, 0.0f },
    { 95, "DjFilterEnable", "DJ Filter Enable", 3, 0.0f, 1.0f, 1.0f },
    { 96, "DjFilterFrequency", "DJ Filter Frequency", 0, 0.0f, 1.0f, 0.5f },
    { 97, "DjFilterResonance", "DJ Filter Resonance", 0, 0.0f, 1.0f, 0.0f },
    { 98, "EqEnable", "EQ Enable", 3, 0.0f, 1.0f, 0.0f },
    { 99, "EqLsFreq", "EQ LS Freq", 1, 20.0f, 2000.0f, 60.0f },
    { 100, "EqLsGain", "EQ LS Gain", 0, -18.0f, 18.0f, 0.0f },
    { 101, "EqLsQ", "EQ LS Q", 0, 0.3f, 2.5f, 0.85f },
    { 102, "EqB1Freq", "EQ Bell 1 Freq", 1, 100.0f, 8000.0f, 1000.0f },
    { 103, "EqB1Gain", "EQ Bell 1 Gain", 0, -18.0f, 18.0f, 0.0f },
    { 104, "EqB1Q", "EQ Bell 1 Q", 0, 0.1f, 8.0f, 1.1f },
    { 105, "EqB2Freq", "EQ Bell 2 Freq", 1, 100.0f, 8000.0f, 3000.0f },
    { 106, "EqB2Gain", "EQ Bell 2 Gain", 0, -18.0f, 18.0f, 0.0f },
    { 107, "EqB2Q", "EQ Bell 2 Q", 0, 0.1f, 8.0f, 1.1f },
    { 108, "EqHsFreq", "EQ HS Freq", 1, 500.0f, 20000.0f, 8000.0f },
    { 109, "EqHsGain", "EQ HS Gain", 0, -18.0f, 18.0f, 0.0f },
    { 110, "EqHsQ", "EQ HS Q", 0, 0.3f, 2.5f, 0.85f },
    { 111, "VowelEnable", "Vowel Enable", 3, 0.0f, 1.0f, 0.0f },
    { 112, "VowelMorph", "Vowel Morph", 0, 0.0f, 1.0f, 0.4f },
    { 113, "VowelShift", "Vowel Shift", 0, -24.0f, 24.0f, 0.0f },
    { 114, "VowelSharp", "Vowel Sharpness", 0, 0.0f, 1.0f, 0.5f },
    { 115, "VowelLfoRate", "Vowel LFO Rate", 1, 0.01f, 12.0f, 0.5f },
    { 116, "VowelLfoDepth", "Vowel LFO Depth", 0, 0.0f, 1.0f, 0.0f },
    { 117, "VowelMix", "Vowel Mix", 0, 0.0f, 1.0f, 1.0f },
    { 118, "VowelLfoWave", "Vowel LFO Waveform", 3, 0.0f, 10.0f, 0.0f },
    { 119, "VowelLfoSync", "Vowel LFO TempoSync", 3, 0.0f, 1.0f, 0.0f },
    { 120, "VowelLfoSyncRt", "Vowel LFO SyncRate", 3, 0.0f, 19.0f, 6.0f },
    { 121, "VowelLfoTime", "Vowel LFO Time", 0, 0.0f, 4.0f, 0.0f },
    { 122, "VowelLfoPhase", "Vowel LFO Phase", 0, -180.0f, 180.0f, 0.0f },
    { 123, "VowelLfoPW", "Vowel LFO Pulse Width", 0, 0.01f, 0.99f, 0.5f },
    { 124, "ExciterEnable", "Exciter Enable", 3, 0.0f, 1.0f, 0.0f },
    { 125, "ExciterTune", "Exciter Tune", 2, 500.0f, 5000.0f, 2200.0f },
    { 126, "ExciterDrive", "Exciter Drive", 0, 0.0f, 1.0f, 0.5f },
    { 127, "ExciterTimbre", "Exciter Timbre", 0, 0.0f, 1.0f, 0.4f },
    { 128, "ExciterDensity", "Exciter Density", 0, 0.0f, 1.0f, 0.35f },
    { 129, "ExciterAmount", "Exciter Amount", 0, 0.0f, 1.0f, 0.3f },
    { 130, "BassEnable", "Bass Enable", 3, 0.0f, 1.0f, 0.0f },
    { 131, "BassFreq", "Bass Frequency", 2, 40.0f, 250.0f, 100.0f },
    { 132, "BassSub", "Bass Sub", 0, 0.0f, 1.0f, 0.0f },
    { 133, "BassDrive", "Bass Drive", 0, 0.0f, 1.0f, 0.4f },
    { 134, "BassPunch", "Bass Punch", 0, 0.0f, 1.0f, 0.3f },
    { 135, "BassAmount", "Bass Amount", 0, 0.0f, 1.0f, 0.35f },
    { 136, "LimiterEnable", "Limiter Enable", 3, 0.0f, 1.0f, 0.0f },
    { 137, "LimiterDrive", "Limiter Drive", 0, 0.0f, 24.0f, 0.0f },
    { 138, "LimiterRelease", "Limiter Release", 1, 5.0f, 500.0f, 80.0f },
};

// Layout defaults that differ from the effect table's own.
struct DefaultOverride { int index; float value; };
const DefaultOverride defaultOverrides[] = { { 63, 0.2f }, { 65, 0.0f }, { 136, 1.0f } };

static_assert (std::size (instrumentDefinitions) == 65);
static_assert (std::size (fxDefinitions) == 77);

const char* const syncSpeedTexts[] = { "x1/4", "x1/3", "x1/2", "x2/3", "x3/4", "x1",
                                       "x4/3", "x3/2", "x2", "x3", "x4" };
const float syncSpeedFactors[] = { 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f,
                                   4.0f / 3.0f, 1.5f, 2.0f, 3.0f, 4.0f };

juce::NormalisableRange<float> centreSkewRange (float minimum, float maximum)
{
    juce::NormalisableRange<float> range (minimum, maximum, 0.0f);
    const auto centre = std::sqrt ((double) minimum * (double) maximum);
    range.skew = (float) (std::log (0.5) / std::log ((centre - minimum) / ((double) maximum - minimum)));
    return range;
}

juce::NormalisableRange<float> exponentialRange (float minimum, float maximum)
{
    return { minimum, maximum,
             [] (float start, float end, float value) { return start * std::pow (end / start, value); },
             [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); },
             [] (float start, float end, float value) { return juce::jlimit (start, end, value); } };
}

std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name,
                                                       juce::NormalisableRange<float> range, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue);
}

std::unique_ptr<juce::RangedAudioParameter> makeInstrumentParameter (const ParameterDefinition& row)
{
    switch (row.kind)
    {
        case ParameterDefinition::centreSkew:
            return makeFloat (row.id, row.name, centreSkewRange (row.minimum, row.maximum), row.defaultValue);
        case ParameterDefinition::exponential:
            return makeFloat (row.id, row.name, exponentialRange (row.minimum, row.maximum), row.defaultValue);
        case ParameterDefinition::skewed:
            return makeFloat (row.id, row.name, { row.minimum, row.maximum, 0.0f, row.skew }, row.defaultValue);
        case ParameterDefinition::integer:
        {
            auto attributes = juce::AudioParameterIntAttributes();

            if (juce::String (row.id) == "SeqSyncSpd")
                attributes = attributes.withStringFromValueFunction ([] (int value, int)
                                                                     { return juce::String (seqSyncSpeedText (value)); });

            return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { row.id, 1 }, row.name,
                                                              (int) row.minimum, (int) row.maximum,
                                                              (int) row.defaultValue, attributes);
        }
        default:
            return makeFloat (row.id, row.name, { row.minimum, row.maximum, 0.0f, 1.0f }, row.defaultValue);
    }
}
} // namespace

const std::array<ParameterTableEntry, kNumParameters>& parameterTable()
{
    // A function-local static: a concurrent first use waits for the first to finish.
    static const auto table = []
    {
        std::array<ParameterTableEntry, kNumParameters> entries {};
        size_t nextInstrument = 0;

        for (int i = 0; i < kNumParameters; ++i)
        {
            const FxParameterDefinition* fx = nullptr;

            for (auto& candidate : fxDefinitions)
                if (candidate.index == i)
                    fx = &candidate;

            if (fx != nullptr)
                entries[(size_t) i] = { nullptr, fx, fx->id };
            else
            {
                auto& row = instrumentDefinitions[nextInstrument++];
                entries[(size_t) i] = { &row, nullptr, row.id };
            }
        }

        jassert (nextInstrument == std::size (instrumentDefinitions));
        return entries;
    }();

    return table;
}

float parameterLayoutDefault (int index)
{
    if (index < 0 || index >= kNumParameters)
        return 0.0f;

    auto& entry = parameterTable()[(size_t) index];

    if (entry.definition != nullptr)
        return entry.definition->defaultValue;

    for (auto& o : defaultOverrides)
        if (o.index == index)
            return o.value;

    return entry.fxDefinition->defaultValue;
}

int parameterIndexForId (const juce::String& id)
{
    auto& table = parameterTable();

    for (int i = 0; i < kNumParameters; ++i)
        if (id == table[(size_t) i].id)
            return i;

    return -1;
}

const char* seqSyncSpeedText (int step)
{
    return syncSpeedTexts[juce::jlimit (0, 10, step)];
}

float seqSyncSpeedFactor (int step)
{
    return syncSpeedFactors[juce::jlimit (0, 10, step)];
}

std::unique_ptr<juce::RangedAudioParameter> makeFxParameter (const FxParameterDefinition& row, float defaultValue)
{
    switch (row.kind)
    {
        case FxParameterDefinition::centreSkew:
            return makeFloat (row.id, row.name, centreSkewRange (row.minimum, row.maximum), defaultValue);
        case FxParameterDefinition::exponential:
            return makeFloat (row.id, row.name, exponentialRange (row.minimum, row.maximum), defaultValue);
        case FxParameterDefinition::integer:
            return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { row.id, 1 }, row.name,
                                                              (int) row.minimum, (int) row.maximum, (int) defaultValue);
        default:
            return makeFloat (row.id, row.name, { row.minimum, row.maximum, 0.0f, 1.0f }, defaultValue);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto& table = parameterTable();

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto& entry = table[(size_t) i];

        if (entry.fxDefinition != nullptr)
            layout.add (makeFxParameter (*entry.fxDefinition, parameterLayoutDefault (i)));
        else
            layout.add (makeInstrumentParameter (*entry.definition));
    }

    return layout;
}

/*
 * Turns two constexpr rows of parameter definitions, one for the instrument and one for the effect
 * modules, into a single table ordered by parameter index, and from it builds the JUCE parameter
 * layout. Compile-time checks prove that the two row sets together fill every index exactly once.
 * parameterTable() merges them lazily on first use. parameterLayoutDefault, parameterIndexForId
 * and createParameterLayout all read through that merged table, so each index maps to the same row
 * everywhere. Each row's range kind becomes a NormalisableRange shape, and the sequence sync-speed
 * steps get their display text and speed factor here.
 */
#include "ParameterTable.h"
#include "ObservedParameters.h"

#include <cmath>
#include <mutex>

namespace
{
using Instrument = ParameterDefinition;
using Effect = FxParameterDefinition;

// Instrument parameters, in the order they fill indices 0-61, then 139, 140, 141.
constexpr ParameterDefinition instrumentDefinitions[] = {
    { ParamIndex::vocAtt, "VocAtt", "Vocoder Attack", Instrument::exponential, 0.2f, 500.0f, 0.65f, 1.0f },
    { ParamIndex::vocRel, "VocRel", "Vocoder Release", Instrument::exponential, 1.0f, 2000.0f, 3.0f, 1.0f },
    { ParamIndex::vocShift, "VocShift", "Vocoder Shift", Instrument::linear, -12.0f, 12.0f, 0.0f, 1.0f },
    { ParamIndex::vocEmph, "VocEmph", "Vocoder Emphasis", Instrument::linear, -6.0f, 12.0f, 3.0f, 1.0f },
    { ParamIndex::vocGate, "VocGate", "Vocoder Gate", Instrument::linear, -90.0f, -20.0f, -70.0f, 1.0f },
    { ParamIndex::vocFreeze, "VocFreeze", "Vocoder Freeze", Instrument::integer, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParamIndex::vocMon, "VocMon", "Vocoder Monitor", Instrument::linear, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParamIndex::vocInGain, "VocInGain", "Vocoder Input Gain", Instrument::linear, -24.0f, 12.0f, 0.0f, 1.0f },
    { ParamIndex::vocLowCut, "VocLowCut", "Vocoder Low Cut", Instrument::integer, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParamIndex::vocSource, "VocSource", "Vocoder Source", Instrument::integer, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParamIndex::seqSync, "SeqSync", "Sequence Sync", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::seqSpeed, "SeqSpeed", "Sequence Speed", Instrument::exponential, 0.25f, 4.0f, 1.0f, 1.0f },
    { ParamIndex::seqSyncSpd, "SeqSyncSpd", "Sequence Sync Speed", Instrument::integer, 0.0f, 10.0f, 5.0f, 1.0f },
    { ParamIndex::seqTrigger, "SeqTrigger", "Sequence Trigger", Instrument::integer, 0.0f, 2.0f, 0.0f, 1.0f },
    { ParamIndex::oscFreq, "OscFreq", "Oscillator Formant Freq", Instrument::linear, -18.0f, 18.0f, 0.0f, 1.0f },
    { ParamIndex::oscFreqMod, "OscFreqMod", "Oscillator Formant Mod", Instrument::skewed, 0.0f, 19.2f, 0.0f, 0.35f },
    { ParamIndex::oscTone, "OscTone", "Carrier Tone", Instrument::linear, 0.0f, 1.0f, 0.6666667f, 1.0f },
    { ParamIndex::oscColor, "OscColor", "Carrier Color", Instrument::linear, 0.0f, 1.0f, 0.5f, 1.0f },
    { ParamIndex::filtBypass, "FiltBypass", "Filter Bypass", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::filterPass, "FilterPass", "Filter Pass", Instrument::integer, 0.0f, 2.0f, 0.0f, 1.0f },
    { ParamIndex::filterCut, "FilterCut", "Filter Cutoff", Instrument::skewed, 0.0f, 1.0f, 0.8f, 0.4f },
    { ParamIndex::filterRes, "FilterRes", "Filter Resonance", Instrument::linear, 0.0f, 1.0f, 0.1f, 1.0f },
    { ParamIndex::ampEnvA, "AmpEnvA", "Amp Envelope Attack", Instrument::centreSkew, 0.06f, 3.0f, 0.07f, 1.0f },
    { ParamIndex::ampEnvD, "AmpEnvD", "Amp Envelope Decay", Instrument::centreSkew, 0.06f, 3.0f, 0.1f, 1.0f },
    { ParamIndex::ampEnvS, "AmpEnvS", "Amp Envelope Sustain", Instrument::linear, 0.0f, 1.0f, 0.8f, 1.0f },
    { ParamIndex::ampEnvR, "AmpEnvR", "Amp Envelope Release", Instrument::centreSkew, 0.06f, 3.0f, 0.2f, 1.0f },
    { ParamIndex::ampEnvSens, "AmpEnvSens", "Amp Envelope Sensitivity", Instrument::linear, 0.0f, 1.0f, 0.6f, 1.0f },
    { ParamIndex::ampEnvSync, "AmpEnvSync", "Amp Env TempoSync", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::outputGain, "OutputGain", "Output Gain", Instrument::centreSkew, 0.001f, 1.5f, 1.0f, 1.0f },
    { ParamIndex::pitchEnvAmt, "PitchEnvAmt", "Pitch Env Amount", Instrument::linear, -48.0f, 48.0f, 0.0f, 1.0f },
    { ParamIndex::pitchEnvAtt, "PitchEnvAtt", "Pitch Env Attack", Instrument::centreSkew, 0.0001f, 2.0f, 0.0001f, 1.0f },
    { ParamIndex::pitchEnvTime, "PitchEnvTime", "Pitch Env Time", Instrument::centreSkew, 0.025f, 2.0f, 0.2f, 1.0f },
    { ParamIndex::pitchEnvSens, "PitchEnvSens", "Pitch Env Sensitivity", Instrument::linear, 0.0f, 1.0f, 0.5f, 1.0f },
    { ParamIndex::pitchEnvSync, "PitchEnvSync", "Pitch Env TempoSync", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::filtLFOAmt, "FiltLFOAmt", "Filter LFO Amount", Instrument::linear, 0.0f, 0.5f, 0.0f, 1.0f },
    { ParamIndex::filtLFORate, "FiltLFORate", "Filter LFO Rate", Instrument::linear, 0.01f, 12.0f, 0.5f, 1.0f },
    { ParamIndex::filtLFOSync, "FiltLFOSync", "Filter LFO TempoSync", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::filtLFOSyncRate, "FiltLFOSyncRate", "Filter LFO SyncRate", Instrument::integer, 0.0f, 19.0f, 2.0f, 1.0f },
    { ParamIndex::filtLFOWave, "FiltLFOWave", "Filter LFO Waveform", Instrument::integer, 0.0f, 10.0f, 1.0f, 1.0f },
    { ParamIndex::filtLFOTime, "FiltLFOTime", "Filter LFO Time", Instrument::linear, 0.0f, 4.0f, 0.0f, 1.0f },
    { ParamIndex::filtLFOPhase, "FiltLFOPhase", "Filter LFO Phase", Instrument::linear, -180.0f, 180.0f, 0.0f, 1.0f },
    { ParamIndex::filtLFOPW, "FiltLFOPW", "Filter LFO Pulse Width", Instrument::linear, 0.01f, 0.99f, 0.5f, 1.0f },
    { ParamIndex::vibAmt, "VibAmt", "Vibrato Amount", Instrument::linear, 0.0f, 12.0f, 0.0f, 1.0f },
    { ParamIndex::vibRate, "VibRate", "Vibrato Rate", Instrument::linear, 0.01f, 12.0f, 5.0f, 1.0f },
    { ParamIndex::vibSync, "VibSync", "Vibrato TempoSync", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::vibSyncRate, "VibSyncRate", "Vibrato SyncRate", Instrument::integer, 0.0f, 19.0f, 15.0f, 1.0f },
    { ParamIndex::vibWave, "VibWave", "Vibrato Waveform", Instrument::integer, 0.0f, 10.0f, 8.0f, 1.0f },
    { ParamIndex::vibTime, "VibTime", "Vibrato Time", Instrument::linear, 0.0f, 4.0f, 0.4f, 1.0f },
    { ParamIndex::vibPhase, "VibPhase", "Vibrato Phase", Instrument::linear, -180.0f, 180.0f, 0.0f, 1.0f },
    { ParamIndex::vibPW, "VibPW", "Vibrato Pulse Width", Instrument::linear, 0.01f, 0.99f, 0.5f, 1.0f },
    { ParamIndex::modWhlVibAmt, "ModWhlVibAmt", "Mod Wheel Vibrato Amount", Instrument::integer, 0.0f, 12.0f, 3.0f, 1.0f },
    { ParamIndex::numUnisonVoices, "NumUnisonVoices", "Num Unison Voices", Instrument::integer, 1.0f, 8.0f, 3.0f, 1.0f },
    { ParamIndex::unisonDetuneAmt, "UnisonDetuneAmt", "Unison Detune Amount", Instrument::linear, 0.0f, 1.0f, 0.1f, 1.0f },
    { ParamIndex::unisonMode, "UnisonMode", "Unison / Ensemble", Instrument::integer, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParamIndex::unisonPanAmt, "UnisonPanAmt", "Unison Pan Amount", Instrument::linear, 0.0f, 1.0f, 0.5f, 1.0f },
    { ParamIndex::numVoices, "NumVoices", "Num Voices", Instrument::integer, 1.0f, 24.0f, 8.0f, 1.0f },
    { ParamIndex::monoPoly, "MonoPoly", "Mono / Poly", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::monoRetrigger, "MonoRetrigger", "Mono Retrigger", Instrument::integer, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParamIndex::glide, "Glide", "Glide", Instrument::linear, 0.0f, 0.3f, 0.0f, 1.0f },
    { ParamIndex::bendRange, "BendRange", "Pitch Bend Range", Instrument::integer, 1.0f, 24.0f, 12.0f, 1.0f },
    { ParamIndex::oscTune, "OscTune", "Tuning", Instrument::integer, -24.0f, 24.0f, 0.0f, 1.0f },
    { ParamIndex::oscTuneFine, "OscTuneFine", "Tuning Fine", Instrument::linear, -1.0f, 1.0f, 0.0f, 1.0f },
    { ParamIndex::mpeEnable, "MpeEnable", "MPE", Instrument::integer, 0.0f, 1.0f, 1.0f, 1.0f },
    { ParamIndex::ampEnvAT, "AmpEnvAT", "Amp Envelope Aftertouch", Instrument::linear, 0.0f, 1.0f, 0.6f, 1.0f },
    { ParamIndex::vibAT, "VibAT", "Vibrato Aftertouch", Instrument::linear, 0.0f, 1.0f, 0.0f, 1.0f },
};

// Effect module parameters, one contiguous block per module, each starting with its enable switch.
constexpr FxParameterDefinition fxDefinitions[] = {
    { ParamIndex::chorusEnable, "ChorusEnable", "Chorus Enable", Effect::integer, 0.0f, 1.0f, 1.0f },
    { ParamIndex::chorusWetDry, "ChorusWetDry", "Chorus Wet/Dry", Effect::linear, 0.0f, 0.5f, 0.33f },
    { ParamIndex::chorusIntensity, "ChorusIntensity", "Chorus Depth", Effect::linear, 0.0f, 1.0f, 0.3f },
    { ParamIndex::echoEnable, "EchoEnable", "Echo Enable", Effect::integer, 0.0f, 1.0f, 1.0f },
    { ParamIndex::echoWetDry, "EchoWetDry", "Echo Wet/Dry", Effect::linear, 0.0f, 1.0f, 0.5f },
    { ParamIndex::echoLinked, "EchoLinked", "Echo Linked", Effect::integer, 0.0f, 1.0f, 1.0f },
    { ParamIndex::echoPingPong, "EchoPingPong", "Echo PingPong", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::echoTempoSync, "EchoTempoSync", "Echo Tempo Sync", Effect::integer, 0.0f, 1.0f, 1.0f },
    { ParamIndex::echoFeedback, "EchoFeedback", "Echo Feedback", Effect::linear, 0.0f, 1.0f, 0.3f },
    { ParamIndex::echoFreeL, "EchoFreeL", "Echo FreeL", Effect::linear, 0.0f, 5.0f, 0.5f },
    { ParamIndex::echoFreeR, "EchoFreeR", "Echo FreeR", Effect::linear, 0.0f, 5.0f, 0.5f },
    { ParamIndex::echoSyncL, "EchoSyncL", "Echo SyncL", Effect::integer, 0.0f, 9.0f, 5.0f },
    { ParamIndex::echoSyncR, "EchoSyncR", "Echo SyncR", Effect::integer, 0.0f, 9.0f, 5.0f },
    { ParamIndex::echoFeedbackLP, "EchoFeedbackLP", "Echo Feedback LP", Effect::centreSkew, 200.0f, 20000.0f, 20000.0f },
    { ParamIndex::echoFeedbackHP, "EchoFeedbackHP", "Echo Feedback HP", Effect::centreSkew, 20.0f, 4000.0f, 20.0f },
    { ParamIndex::echoFilterEnable, "EchoFilterEnable", "Echo Filter Enable", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::reverbEnable, "ReverbEnable", "Reverb Enable", Effect::integer, 0.0f, 1.0f, 1.0f },
    { ParamIndex::reverbWetDry, "ReverbWetDry", "Reverb Wet/Dry", Effect::centreSkew, 0.01f, 1.0f, 0.06f },
    { ParamIndex::reverbRoomSize, "ReverbRoomSize", "Reverb Room Size", Effect::linear, 0.0f, 1.0f, 0.4f },
    { ParamIndex::reverbDamping, "ReverbDamping", "Reverb Damping", Effect::linear, 0.0f, 1.0f, 0.7f },
    { ParamIndex::reverbWidth, "ReverbWidth", "Reverb Width", Effect::linear, 0.0f, 1.0f, 1.0f },
    { ParamIndex::waveshaperEnable, "WaveshaperEnable", "Waveshaper Enable", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::waveshaperCurve, "WaveshaperCurve", "Waveshaper Curve", Effect::integer, 0.0f, 5.0f, 0.0f },
    { ParamIndex::waveshaperDrive, "WaveshaperDrive", "Waveshaper Drive", Effect::linear, 0.0f, 1.0f, 0.5f },
    { ParamIndex::waveshaperBias, "WaveshaperBias", "Waveshaper Bias", Effect::linear, -1.0f, 1.0f, 0.0f },
    { ParamIndex::waveshaperLevel, "WaveshaperLevel", "Waveshaper Level", Effect::linear, -24.0f, 12.0f, 0.0f },
    { ParamIndex::waveshaperMix, "WaveshaperMix", "Waveshaper Mix", Effect::linear, 0.0f, 1.0f, 1.0f },
    { ParamIndex::compressorEnable, "CompressorEnable", "Compressor Enable", Effect::integer, 0.0f, 1.0f, 1.0f },
    { ParamIndex::compressorThreshold, "CompressorThreshold", "Compressor Threshold", Effect::linear, -60.0f, 0.0f, -20.0f },
    { ParamIndex::compressorRatio, "CompressorRatio", "Compressor Ratio", Effect::centreSkew, 1.0f, 20.0f, 4.0f },
    { ParamIndex::compressorAttack, "CompressorAttack", "Compressor Attack", Effect::centreSkew, 0.1f, 100.0f, 10.0f },
    { ParamIndex::compressorRelease, "CompressorRelease", "Compressor Release", Effect::centreSkew, 5.0f, 1000.0f, 150.0f },
    { ParamIndex::compressorMakeup, "CompressorMakeup", "Compressor Makeup", Effect::linear, -12.0f, 24.0f, 0.0f },
    { ParamIndex::djFilterEnable, "DjFilterEnable", "DJ Filter Enable", Effect::integer, 0.0f, 1.0f, 1.0f },
    { ParamIndex::djFilterFrequency, "DjFilterFrequency", "DJ Filter Frequency", Effect::linear, 0.0f, 1.0f, 0.5f },
    { ParamIndex::djFilterResonance, "DjFilterResonance", "DJ Filter Resonance", Effect::linear, 0.0f, 1.0f, 0.0f },
    { ParamIndex::eqEnable, "EqEnable", "EQ Enable", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::eqLsFreq, "EqLsFreq", "EQ LS Freq", Effect::centreSkew, 20.0f, 2000.0f, 60.0f },
    { ParamIndex::eqLsGain, "EqLsGain", "EQ LS Gain", Effect::linear, -18.0f, 18.0f, 0.0f },
    { ParamIndex::eqLsQ, "EqLsQ", "EQ LS Q", Effect::linear, 0.3f, 2.5f, 0.85f },
    { ParamIndex::eqB1Freq, "EqB1Freq", "EQ Bell 1 Freq", Effect::centreSkew, 100.0f, 8000.0f, 1000.0f },
    { ParamIndex::eqB1Gain, "EqB1Gain", "EQ Bell 1 Gain", Effect::linear, -18.0f, 18.0f, 0.0f },
    { ParamIndex::eqB1Q, "EqB1Q", "EQ Bell 1 Q", Effect::linear, 0.1f, 8.0f, 1.1f },
    { ParamIndex::eqB2Freq, "EqB2Freq", "EQ Bell 2 Freq", Effect::centreSkew, 100.0f, 8000.0f, 3000.0f },
    { ParamIndex::eqB2Gain, "EqB2Gain", "EQ Bell 2 Gain", Effect::linear, -18.0f, 18.0f, 0.0f },
    { ParamIndex::eqB2Q, "EqB2Q", "EQ Bell 2 Q", Effect::linear, 0.1f, 8.0f, 1.1f },
    { ParamIndex::eqHsFreq, "EqHsFreq", "EQ HS Freq", Effect::centreSkew, 500.0f, 20000.0f, 8000.0f },
    { ParamIndex::eqHsGain, "EqHsGain", "EQ HS Gain", Effect::linear, -18.0f, 18.0f, 0.0f },
    { ParamIndex::eqHsQ, "EqHsQ", "EQ HS Q", Effect::linear, 0.3f, 2.5f, 0.85f },
    { ParamIndex::vowelEnable, "VowelEnable", "Vowel Enable", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::vowelMorph, "VowelMorph", "Vowel Morph", Effect::linear, 0.0f, 1.0f, 0.4f },
    { ParamIndex::vowelShift, "VowelShift", "Vowel Shift", Effect::linear, -24.0f, 24.0f, 0.0f },
    { ParamIndex::vowelSharp, "VowelSharp", "Vowel Sharpness", Effect::linear, 0.0f, 1.0f, 0.5f },
    { ParamIndex::vowelLfoRate, "VowelLfoRate", "Vowel LFO Rate", Effect::centreSkew, 0.01f, 12.0f, 0.5f },
    { ParamIndex::vowelLfoDepth, "VowelLfoDepth", "Vowel LFO Depth", Effect::linear, 0.0f, 1.0f, 0.0f },
    { ParamIndex::vowelMix, "VowelMix", "Vowel Mix", Effect::linear, 0.0f, 1.0f, 1.0f },
    { ParamIndex::vowelLfoWave, "VowelLfoWave", "Vowel LFO Waveform", Effect::integer, 0.0f, 10.0f, 0.0f },
    { ParamIndex::vowelLfoSync, "VowelLfoSync", "Vowel LFO TempoSync", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::vowelLfoSyncRt, "VowelLfoSyncRt", "Vowel LFO SyncRate", Effect::integer, 0.0f, 19.0f, 6.0f },
    { ParamIndex::vowelLfoTime, "VowelLfoTime", "Vowel LFO Time", Effect::linear, 0.0f, 4.0f, 0.0f },
    { ParamIndex::vowelLfoPhase, "VowelLfoPhase", "Vowel LFO Phase", Effect::linear, -180.0f, 180.0f, 0.0f },
    { ParamIndex::vowelLfoPW, "VowelLfoPW", "Vowel LFO Pulse Width", Effect::linear, 0.01f, 0.99f, 0.5f },
    { ParamIndex::exciterEnable, "ExciterEnable", "Exciter Enable", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::exciterTune, "ExciterTune", "Exciter Tune", Effect::exponential, 500.0f, 5000.0f, 2200.0f },
    { ParamIndex::exciterDrive, "ExciterDrive", "Exciter Drive", Effect::linear, 0.0f, 1.0f, 0.5f },
    { ParamIndex::exciterTimbre, "ExciterTimbre", "Exciter Timbre", Effect::linear, 0.0f, 1.0f, 0.4f },
    { ParamIndex::exciterDensity, "ExciterDensity", "Exciter Density", Effect::linear, 0.0f, 1.0f, 0.35f },
    { ParamIndex::exciterAmount, "ExciterAmount", "Exciter Amount", Effect::linear, 0.0f, 1.0f, 0.3f },
    { ParamIndex::bassEnable, "BassEnable", "Bass Enable", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::bassFreq, "BassFreq", "Bass Frequency", Effect::exponential, 40.0f, 250.0f, 100.0f },
    { ParamIndex::bassSub, "BassSub", "Bass Sub", Effect::linear, 0.0f, 1.0f, 0.0f },
    { ParamIndex::bassDrive, "BassDrive", "Bass Drive", Effect::linear, 0.0f, 1.0f, 0.4f },
    { ParamIndex::bassPunch, "BassPunch", "Bass Punch", Effect::linear, 0.0f, 1.0f, 0.3f },
    { ParamIndex::bassAmount, "BassAmount", "Bass Amount", Effect::linear, 0.0f, 1.0f, 0.35f },
    { ParamIndex::limiterEnable, "LimiterEnable", "Limiter Enable", Effect::integer, 0.0f, 1.0f, 0.0f },
    { ParamIndex::limiterDrive, "LimiterDrive", "Limiter Drive", Effect::linear, 0.0f, 24.0f, 0.0f },
    { ParamIndex::limiterRelease, "LimiterRelease", "Limiter Release", Effect::centreSkew, 5.0f, 500.0f, 80.0f },
};

// Layout defaults that differ from the effect table's own.
struct DefaultOverride { int index; float value; };
// Only effect indices are ever consulted here: parameterLayoutDefault returns an instrument row's
// own default before it looks at this list. For example, ChorusWetDry gets 0.2 in the layout
// instead of the 0.33 in its row.
const DefaultOverride defaultOverrides[] = { { ParamIndex::chorusWetDry, 0.2f }, { ParamIndex::echoEnable, 0.0f },
                                             { ParamIndex::limiterEnable, 1.0f } };

// These counts and rowsSitAtTheirIndices() together fix kNumParameters at 65 + 77 = 142. Each
// index consumes exactly one row, and both row sets must be used up by the end.
static_assert (std::size (instrumentDefinitions) == 65);
// Adding or removing an effect row means changing this count and giving the row an index that
// rowsSitAtTheirIndices() accepts.
static_assert (std::size (fxDefinitions) == 77);

// Every row sits at the index it names once parameterTable() has placed it: the effect rows
// at their own indices, the instrument rows in order around them.
constexpr bool rowsSitAtTheirIndices()
{
    // Cursors into the two row sets. Both sets must therefore be in ascending index order, because
    // a row is only matched when every row before it has been consumed.
    size_t nextInstrument = 0, nextFx = 0;

    // Walks the indices in order, the same way parameterTable() fills them, so this check mirrors
    // the runtime placement.
    for (int i = 0; i < kNumParameters; ++i)
    {
        // An effect row claims index i first. Otherwise i must belong to the next instrument row.
        // An out-of-order instrument row, or one that overruns the set, fails the check at once.
        if (nextFx < std::size (fxDefinitions) && fxDefinitions[nextFx].index == i)
            ++nextFx;
        else if (nextInstrument >= std::size (instrumentDefinitions) || instrumentDefinitions[nextInstrument++].index != i)
            return false;
    }

    // An effect row whose index was never reached leaves nextFx short, and an unused instrument
    // row leaves nextInstrument short. Either case fails here, so no row can be silently dropped.
    return nextFx == std::size (fxDefinitions) && nextInstrument == std::size (instrumentDefinitions);
}

// Evaluated at compile time, so a misplaced row stops the build rather than shifting parameters at
// run time.
static_assert (rowsSitAtTheirIndices());

// Display texts for SeqSyncSpd steps 0 to 10, where the default step 5 is "x1". Each text must
// stay at the same position as its factor in syncSpeedFactors, because both are read with the same
// clamped step.
const char* const syncSpeedTexts[] = { "x1/4", "x1/3", "x1/2", "x2/3", "x3/4", "x1",
                                       "x4/3", "x3/2", "x2", "x3", "x4" };
// Speed multipliers parallel to syncSpeedTexts. For example, step 3 is "x2/3" and 2/3, and step 9
// is "x3" and 3.0.
const float syncSpeedFactors[] = { 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f,
                                   4.0f / 3.0f, 1.5f, 2.0f, 3.0f, 4.0f };

// A continuous range whose normalised midpoint lands on the geometric mean of its bounds. Both
// bounds must be positive for that centre to lie inside the range.
juce::NormalisableRange<float> centreSkewRange (float minimum, float maximum)
{
    // An interval of 0 makes the range continuous, with no snapping to steps.
    juce::NormalisableRange<float> range (minimum, maximum, 0.0f);
    // The geometric mean is the centre. For AmpEnvA, from 0.06 to 3.0, that is sqrt(0.18), about
    // 0.424 s.
    const auto centre = std::sqrt ((double) minimum * (double) maximum);
    // JUCE maps a proportion p to start + (end - start) * p^(1/skew). Choosing skew = ln 0.5 /
    // ln(q), where q is the centre's proportion, makes p = 0.5 give exactly q. For AmpEnvA, q =
    // 0.364 / 2.94 ≈ 0.124, so skew ≈ 0.693 / 2.088 ≈ 0.33.
    range.skew = (float) (std::log (0.5) / std::log ((centre - minimum) / ((double) maximum - minimum)));
    return range;
}

// Equal steps of the normalised value multiply the real value by equal ratios. For VocAtt, from
// 0.2 to 500, the ratio is 2500, so 0.5 gives 0.2 * 50 = 10. The start must be positive for the
// pow and log to be defined.
juce::NormalisableRange<float> exponentialRange (float minimum, float maximum)
{
    // The three lambdas are JUCE's convertFrom0to1, convertTo0to1 and snapToLegalValue. The third
    // only clamps into the range, so there is no step snapping.
    return { minimum, maximum,
             [] (float start, float end, float value) { return start * std::pow (end / start, value); },
             [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); },
             [] (float start, float end, float value) { return juce::jlimit (start, end, value); } };
}

// Every float parameter gets parameter ID version 1 and the observed float type, whatever its
// range shape.
std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name,
                                                       juce::NormalisableRange<float> range, float defaultValue)
{
    return std::make_unique<ObservedFloatParameter> (juce::ParameterID { id, 1 }, name, range, defaultValue);
}

// Builds an instrument parameter from its row's own default; the override list never applies here.
// Unlike the effect builder, this one honours the row's skew field and the special text for
// SeqSyncSpd.
std::unique_ptr<juce::RangedAudioParameter> makeInstrumentParameter (const ParameterDefinition& row)
{
    switch (row.kind)
    {
        case ParameterDefinition::centreSkew:
            return makeFloat (row.id, row.name, centreSkewRange (row.minimum, row.maximum), row.defaultValue);
        case ParameterDefinition::exponential:
            return makeFloat (row.id, row.name, exponentialRange (row.minimum, row.maximum), row.defaultValue);
        case ParameterDefinition::skewed:
            // Uses the row's own skew, for example 0.35 for OscFreqMod and 0.4 for FilterCut.
            // Every other kind ignores the skew field.
            return makeFloat (row.id, row.name, { row.minimum, row.maximum, 0.0f, row.skew }, row.defaultValue);
        // Bounds and default are cast to int. All integer rows hold whole numbers, so nothing is
        // truncated.
        case ParameterDefinition::integer:
        {
            auto attributes = juce::AudioParameterIntAttributes();

            // Only SeqSyncSpd shows text instead of a number, so a host displays "x1" for step 5.
            // Every other integer parameter keeps JUCE's default number text.
            if (row.index == ParamIndex::seqSyncSpd)
                attributes = attributes.withStringFromValueFunction ([] (int value, int)
                                                                     { return juce::String (seqSyncSpeedText (value)); });

            return std::make_unique<ObservedIntParameter> (juce::ParameterID { row.id, 1 }, row.name,
                                                           (int) row.minimum, (int) row.maximum,
                                                           (int) row.defaultValue, attributes);
        }
        // Covers the linear kind, and any kind not handled above, as a plain continuous range with
        // skew 1.
        default:
            return makeFloat (row.id, row.name, { row.minimum, row.maximum, 0.0f, 1.0f }, row.defaultValue);
    }
}
} // namespace

// The returned reference stays valid for the program's lifetime, and the table never changes after
// it is built.
const std::array<ParameterTableEntry, kNumParameters>& parameterTable()
{
    // A function-local static: a concurrent first use waits for the first to finish.
    static const auto table = []
    {
        // Each entry holds an instrument row or an effect row, never both, plus the row's id.
        // Readers choose a branch by which of the two pointers is set.
        std::array<ParameterTableEntry, kNumParameters> entries {};
        // Instrument rows are taken strictly in order into the indices that no effect row claims.
        // That is why the instrument rows must be sorted, as the compile-time check enforces.
        size_t nextInstrument = 0;

        // Searches all 77 effect rows for each of the 142 indices. This cost is paid only once,
        // when the table is first built.
        for (int i = 0; i < kNumParameters; ++i)
        {
            const FxParameterDefinition* fx = nullptr;

            // With at most one effect row per index, which rowsSitAtTheirIndices() guarantees,
            // this finds that row or leaves fx null.
            for (auto& candidate : fxDefinitions)
                if (candidate.index == i)
                    fx = &candidate;

            if (fx != nullptr)
                entries[(size_t) i] = { nullptr, fx, fx->id };
            else
            {
                // The compile-time check guarantees there is still a row here and that its index
                // equals i.
                auto& row = instrumentDefinitions[nextInstrument++];
                entries[(size_t) i] = { &row, nullptr, row.id };
            }
        }

        // A debug-build guard that every instrument row was placed, repeating the compile-time
        // check at run time.
        jassert (nextInstrument == std::size (instrumentDefinitions));
        return entries;
    }();

    return table;
}

// This default is what createParameterLayout gives every effect parameter, so it is the value a
// new instance starts at. An index outside 0 to 141 returns 0 instead of reading past the table.
float parameterLayoutDefault (int index)
{
    if (index < 0 || index >= kNumParameters)
        return 0.0f;

    auto& entry = parameterTable()[(size_t) index];

    // Instrument rows return their own default directly, so overrides never touch them.
    if (entry.definition != nullptr)
        return entry.definition->defaultValue;

    // An override beats the effect row's default. For example, EchoEnable starts off and
    // LimiterEnable starts on, against their rows' defaults of 1 and 0.
    for (auto& o : defaultOverrides)
        if (o.index == index)
            return o.value;

    // Reached only for effect indices without an override, where fxDefinition is always set.
    return entry.fxDefinition->defaultValue;
}

// Maps a parameter id to its index by comparing every entry in index order with an exact string
// match. It returns -1 when no entry matches, so callers must check the result before indexing.
int parameterIndexForId (const juce::String& id)
{
    auto& table = parameterTable();

    for (int i = 0; i < kNumParameters; ++i)
        if (id == table[(size_t) i].id)
            return i;

    return -1;
}

// The step is clamped to 0 to 10, so an out-of-range step such as -3 gives "x1/4" and 99 gives
// "x4" rather than reading outside the array.
const char* seqSyncSpeedText (int step)
{
    return syncSpeedTexts[juce::jlimit (0, 10, step)];
}

// Clamps the same way as seqSyncSpeedText, so a given step's text and factor always agree. For
// example, step 7 gives "x3/2" and 1.5.
float seqSyncSpeedFactor (int step)
{
    return syncSpeedFactors[juce::jlimit (0, 10, step)];
}

// The default is passed in apart from the row so that callers can apply the layout override. The
// row's skew field is never used here, and integer effect parameters show plain numbers.
std::unique_ptr<juce::RangedAudioParameter> makeFxParameter (const FxParameterDefinition& row, float defaultValue)
{
    switch (row.kind)
    {
        case FxParameterDefinition::centreSkew:
            return makeFloat (row.id, row.name, centreSkewRange (row.minimum, row.maximum), defaultValue);
        case FxParameterDefinition::exponential:
            return makeFloat (row.id, row.name, exponentialRange (row.minimum, row.maximum), defaultValue);
        case FxParameterDefinition::integer:
            // The default is cast to int, so a fractional override here would be truncated toward
            // zero.
            return std::make_unique<ObservedIntParameter> (juce::ParameterID { row.id, 1 }, row.name,
                                                           (int) row.minimum, (int) row.maximum, (int) defaultValue);
        default:
            // Linear effect rows, and any other kind, become a plain continuous range with skew 1.
            return makeFloat (row.id, row.name, { row.minimum, row.maximum, 0.0f, 1.0f }, defaultValue);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Parameters are added in index order, one per table entry, so the layout holds all 142 in the
    // same order as parameterTable().
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto& table = parameterTable();

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto& entry = table[(size_t) i];

        // Effect parameters take parameterLayoutDefault(i) so that the override list applies,
        // while instrument parameters keep their rows' defaults.
        if (entry.fxDefinition != nullptr)
            layout.add (makeFxParameter (*entry.fxDefinition, parameterLayoutDefault (i)));
        else
            layout.add (makeInstrumentParameter (*entry.definition));
    }

    return layout;
}

/*
 * Measures every factory preset with four renders: the spoken phrase and the noise under the
 * four-note chord give two RMS levels, and both again under the eight-note chord at full velocity
 * give the loudest peak. Live-input presets also get an envelope correlation of their speech
 * render against the dry phrase. The results print as a table relative to Init or as tab-separated
 * lines.
 */
#include "PresetLevels.h"

#include "EnvelopeCorrelation.h"
#include "FactoryPresetRenderer.h"
#include "TestSignals.h"

const std::vector<int> fourNoteChord { 57, 60, 64, 69 };
const std::vector<int> eightNoteChord { 45, 52, 57, 60, 64, 69, 72, 76 };

namespace
{
// Mean square over every sample of every channel, so a stereo render counts both sides; a constant
// 0.1 gives 0.01, that is -20 dB. Silence or an empty buffer yields the -200 floor that
// PresetLevels also uses as its default.
double rmsDb (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);

    const double mean = sum / std::max (1, audio.getNumChannels() * audio.getNumSamples());
    return mean > 0.0 ? 10.0 * std::log10 (mean) : -200.0;
}

juce::String dB (double value) { return juce::String (value, 1); }
} // namespace

std::vector<PresetLevels> measureFactoryPresets (const FactoryPresetRenderer& renderer, juce::String& error)
{
    const auto rate = FactoryPresetRenderer::sampleRate;
    const auto speech = makeSpokenPhrase (rate, error);

    if (speech.getNumSamples() == 0)
        return {};

    // Noise of the phrase's length, so both modulators hold the chord equally long.
    const auto noise = makeNoise (rate, speech.getNumSamples() / rate);
    std::vector<PresetLevels> results;

    for (int i = 0; i < renderer.getNumPresets(); ++i)
    {
        PresetLevels levels;
        levels.name = renderer.getPresetName (i);
        levels.liveInput = renderer.playsLiveInput (i);

        const auto spoken = renderer.render (i, fourNoteChord, 0.8f, speech);

        if (spoken.getNumSamples() == 0)
        {
            error = "The preset " + levels.name + " does not load";
            return {};
        }

        levels.speechRmsDb = rmsDb (spoken);
        levels.noiseRmsDb = rmsDb (renderer.render (i, fourNoteChord, 0.8f, noise));

        for (const auto* modulator : { &speech, &noise })
        {
            const auto loud = renderer.render (i, eightNoteChord, 1.0f, *modulator);
            levels.loudestPeak = std::max (levels.loudestPeak, (double) loud.getMagnitude (0, loud.getNumSamples()));
        }

        if (levels.liveInput)
        {
            // Only the first phrase-length samples of the render, the held part, are averaged to
            // mono; the release tail is left out so both signals cover the same span.
            juce::AudioBuffer<float> mono (1, speech.getNumSamples());
            mono.clear();
            mono.addFrom (0, 0, spoken, 0, 0, mono.getNumSamples(), 0.5f);
            mono.addFrom (0, 0, spoken, 1, 0, mono.getNumSamples(), 0.5f);
            levels.intelligibility = envelopeCorrelation (speech.getReadPointer (0), mono.getReadPointer (0),
                                                          speech.getNumSamples(), rate);
        }

        results.push_back (levels);
    }

    return results;
}

juce::String formatTable (const std::vector<PresetLevels>& presets)
{
    double reference = 0.0;

    // The last preset named Init sets the reference; without one it stays 0 and the column repeats
    // the absolute level.
    for (const auto& p : presets)
        if (p.name == "Init")
            reference = p.speechRmsDb;

    juce::String table;
    table << "| Preset | Modulator | RMS, speech (dBFS) | vs Init (dB) | RMS, noise (dBFS) | Peak, 8 notes (dBFS) | Envelope correlation |\n"
          << "|---|---|---|---|---|---|---|\n";

    // A plus sign is added by hand to a non-negative difference (-18.4 against -20.0 prints +1.6),
    // and a peak of 1.0 or more, 0 dBFS and up, is marked as over.
    for (const auto& p : presets)
        table << "| " << p.name << " | " << (p.liveInput ? "live input" : "sequence") << " | " << dB (p.speechRmsDb)
              << " | " << (p.speechRmsDb - reference >= 0.0 ? "+" : "") << dB (p.speechRmsDb - reference)
              << " | " << dB (p.noiseRmsDb) << " | " << dB (juce::Decibels::gainToDecibels (p.loudestPeak, -200.0))
              << (p.loudestPeak >= 1.0 ? " (over)" : "")
              << " | " << (p.liveInput ? juce::String (p.intelligibility, 3) : juce::String ("-")) << " |\n";

    return table;
}

juce::String formatTabSeparated (const std::vector<PresetLevels>& presets)
{
    juce::String lines;

    // The peak stays a linear gain with six decimals, and presets without live input print an
    // intelligibility of 0.
    for (const auto& p : presets)
        lines << p.name << "\t" << (p.liveInput ? 1 : 0) << "\t" << juce::String (p.speechRmsDb, 3) << "\t"
              << juce::String (p.noiseRmsDb, 3) << "\t" << juce::String (p.loudestPeak, 6) << "\t"
              << juce::String (p.intelligibility, 4) << "\n";

    return lines;
}

#include "FactorySequences.h"

#include "FormantSpectrum.h"

#include <cmath>
#include <cstring>

namespace
{
// The analysis grid of a live recording at 48 kHz: every second bin of a 1024-point FFT over
// a 512-sample window.
constexpr int bins = 257;
constexpr double binHz = 48000.0 / 512.0;

// Loud enough to drive the voices as a spoken vowel at a healthy input level does.
constexpr double peakDb = -22.0;

constexpr int wholeSequenceSync = 1 << Sequence::syncRegionShift;

Sequence emptySequence (double framePeriodMs, double beats, bool stepped, int loopMode)
{
    Sequence s;
    s.bins = bins;
    s.binSpacing = (float) binHz;
    s.framePeriod = (float) framePeriodMs;
    s.beats = (float) beats;
    s.flags = wholeSequenceSync | (stepped ? Sequence::steppedFlag : 0);
    s.loopMode = loopMode;
    return s;
}

void appendFrame (Sequence& s, const std::vector<std::uint8_t>& levels)
{
    s.levels.insert (s.levels.end(), levels.begin(), levels.end());
    ++s.frames;
}

void finish (Sequence& s)
{
    s.trimStart = s.loopStart = 0;
    s.trimEnd = s.loopEnd = s.frames;
    s.normalise();
}

// Smooth in and out of a glide.
double easeInOut (double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// Vowels one beat each, held for most of the beat and gliding into the next over its last
// quarter; the last glides back into the first, so the loop has no seam.
Sequence vowelRound (const char* vowels, double beatsPerVowel, double framePeriodMs)
{
    const int count = (int) std::strlen (vowels);
    const int framesPerVowel = (int) std::lround (beatsPerVowel * 500.0 / framePeriodMs);
    auto s = emptySequence (framePeriodMs, beatsPerVowel * count, false, 1);

    for (int v = 0; v < count; ++v)
    {
        const auto from = vowel (vowels[v]);
        const auto to = vowel (vowels[(v + 1) % count]);

        for (int f = 0; f < framesPerVowel; ++f)
        {
            const double position = (double) f / framesPerVowel;
            const double glide = position < 0.75 ? 0.0 : easeInOut ((position - 0.75) / 0.25);
            appendFrame (s, vowelLevels (blend (from, to, glide), peakDb, bins, binHz));
        }
    }

    finish (s);
    return s;
}

// "Wah": every eighth note opens from "u" to "a" and closes again, with a little level swell.
Sequence wahEighths()
{
    constexpr double framePeriodMs = 12.5;
    constexpr int framesPerWah = 20; // an eighth note at 120 beats per minute
    auto s = emptySequence (framePeriodMs, 4.0, false, 1);

    for (int wah = 0; wah < 8; ++wah)
    {
        for (int f = 0; f < framesPerWah; ++f)
        {
            const double t = (double) f / framesPerWah;
            const double open = std::sin (juce::MathConstants<double>::pi * std::pow (t, 0.6));
            appendFrame (s, vowelLevels (blend (vowel ('u'), vowel ('a'), open), peakDb - 6.0 + 6.0 * open, bins, binHz));
        }
    }

    finish (s);
    return s;
}

// One frame per step, held for the step: a vowel at full level ('A'), an accent-less hit one
// 7 dB lower ('a'), or a rest ('.'), with the vowel given per step.
Sequence steps (const char* pattern, const char* vowels, double stepBeats)
{
    const int count = (int) std::strlen (pattern);
    auto s = emptySequence (stepBeats * 500.0, stepBeats * count, true, 1);
    const std::vector<std::uint8_t> rest ((size_t) bins, 0);

    for (int i = 0; i < count; ++i)
    {
        const char c = pattern[i];

        if (c == '.')
        {
            appendFrame (s, rest);
            continue;
        }

        const double level = juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) c) ? peakDb : peakDb - 7.0;
        appendFrame (s, vowelLevels (vowel (vowels[i % (int) std::strlen (vowels)]), level, bins, binHz));
    }

    finish (s);
    return s;
}

// A resonance rising on a logarithmic scale over two bars and falling back (ping-pong).
Sequence formantSweep()
{
    constexpr int frames = 64;
    constexpr double lowHz = 150.0, highHz = 6000.0;
    auto s = emptySequence (62.5, 8.0, false, 2);

    for (int f = 0; f < frames; ++f)
        appendFrame (s, resonanceLevels (lowHz * std::pow (highHz / lowHz, (double) f / (frames - 1)), peakDb, bins, binHz));

    finish (s);
    return s;
}
} // namespace

std::vector<FactorySequence> makeFactorySequences()
{
    std::vector<FactorySequence> list;

    list.push_back ({ "Vowels/A E I O U Round", "The five vowels and back, a beat each, gliding from one to the next.",
                      vowelRound ("aeiouoie", 1.0, 25.0) });
    list.push_back ({ "Vowels/Ooh Aah", "A slow breath from ooh to aah and back, two beats each.",
                      vowelRound ("ua", 2.0, 50.0) });
    list.push_back ({ "Vowels/Wah Eighths", "A wah on every eighth note: ooh opening to aah and closing.", wahEighths() });
    list.push_back ({ "Rhythm/Sixteenth Gate", "A syncopated sixteenth-note gate on aah, with accents.",
                      steps ("A.aAa.Aa.aA.Aa.a", "a", 0.25) });
    list.push_back ({ "Rhythm/Vowel Steps", "Eighth-note steps through the vowels, with rests.",
                      steps ("A.aAaA.a", "aeioueia", 0.5) });
    list.push_back ({ "Sweeps/Formant Rise", "One resonance rising from 150 Hz to 6 kHz over two bars and falling back.",
                      formantSweep() });

    return list;
}

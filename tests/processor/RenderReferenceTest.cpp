// Guards what the instrument outputs while its cost is worked on: one fixed scenario through
// the whole processor (factory analyzer "Modern/Bark 24" with its voice, the default chain, a
// speech-like modulator, a chord, automated parameters, then long silences and a new note
// after each) is rendered and compared with a render made earlier and kept in
// tests/reference/vocoder-render.wav.gz, whose comment names the commit it was made from.
//
// To make the reference again (only when the output is meant to change), run this test with
// ORVANE_RENDER_REFERENCE_OUT set to the file to write (relative to the working folder) and
// ORVANE_RENDER_REFERENCE_COMMIT set to the commit the build was made from.
#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"
#include "support/UniqueTempFolder.h"
#include "data/GzipBlock.h"
#include "data/ResourceRoots.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int commentLimit = 200;

int at (double seconds, int offset = 0) { return (int) std::lround (seconds * rate) + offset; }

const int totalSamples = at (11.5);

// Where the modulator plays speech; silence everywhere else.
struct Window
{
    int start, end;
    std::uint32_t seed;
};

const Window modulatorWindows[] = { { at (0.0), at (2.0), 11u }, { at (6.0, 77), at (6.9), 12u }, { at (10.15, 151), at (10.8), 13u } };

// After each long silence (tails over): the modulator comes back before a note, and a note
// comes before the modulator.
const int idleEnds[] = { at (6.0, 77), at (10.0, 33) };
const int idleStarts[] = { at (5.5), at (9.6) }; // well inside each silence

struct Event
{
    int sample;
    juce::MidiMessage message;
};

std::vector<Event> events()
{
    using M = juce::MidiMessage;
    const auto v = (juce::uint8) 100;

    // MPE is on by default: each note on its own member channel, the mod wheel on the master.
    return { { at (0.2, 13), M::noteOn (2, 48, v) },     { at (0.2, 13), M::noteOn (3, 55, v) },
             { at (0.2, 13), M::noteOn (4, 60, v) },     { at (0.2, 13), M::noteOn (5, 64, v) },
             { at (0.5, 3), M::controllerEvent (1, 1, 64) }, { at (0.8, 200), M::noteOn (6, 67, v) },
             { at (1.5, 90), M::controllerEvent (1, 1, 0) }, { at (1.6, 5), M::noteOff (2, 48) },
             { at (1.6, 5), M::noteOff (3, 55) },        { at (1.7, 129), M::noteOff (4, 60) },
             { at (1.7, 129), M::noteOff (5, 64) },      { at (1.7, 129), M::noteOff (6, 67) },
             { at (6.2, 101), M::noteOn (2, 57, v) },    { at (6.7, 3), M::noteOff (2, 57) },
             { at (10.0, 33), M::noteOn (3, 62, v) },    { at (10.6, 77), M::noteOff (3, 62) } };
}

// A parameter moved linearly from one real value to another between two times, once per
// block as a host's automation arrives; a step when both times are equal.
struct Automation
{
    const char* id;
    double from, to;
    float start, end;
};

const Automation automations[] = { { "UnisonDetuneAmt", 0.2, 1.0, 0.1f, 0.5f }, { "OscFreq", 0.3, 1.2, 0.0f, 5.0f },
                                   { "FiltBypass", 0.4, 0.4, 1.0f, 0.0f },     { "FilterCut", 0.4, 1.4, 0.9f, 0.45f },
                                   { "ChorusWetDry", 0.5, 1.5, 0.2f, 0.45f },  { "ReverbWetDry", 0.6, 1.0, 0.06f, 0.25f } };

std::vector<float> modulatorSignal()
{
    std::vector<float> signal ((size_t) totalSamples, 0.0f);

    for (const auto& w : modulatorWindows)
    {
        const auto speech = speech_like::render (rate, w.end - w.start, w.seed);
        std::copy (speech.begin(), speech.end(), signal.begin() + w.start);
    }

    return signal;
}

struct Render
{
    juce::AudioBuffer<float> output;
    // Well inside each pause: the engine rendered its voices' silence without working it out.
    bool idleInPause[2] = { false, false };
};

Render renderOnThisThread()
{
    const auto user = createUniqueTempFolder ("orvane_render");
    Render render;
    auto& output = render.output;
    output.setSize (2, totalSamples);
    output.clear();

    {
        const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), user);
        OrvaneAudioProcessor processor;

        if (processor.getCurrentAnalyzerName() != "Modern/Bark 24" || processor.getCurrentVoiceName().isEmpty())
        {
            ADD_FAILURE() << "the factory analyzer or its voice is missing from the bundle";
            user.deleteRecursively();
            return render;
        }

        processor.prepareToPlay (rate, block);

        const auto modulator = modulatorSignal();
        const auto midiEvents = events();
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        for (int start = 0; start < totalSamples; start += block)
        {
            const int n = std::min (block, totalSamples - start);
            const double seconds = start / rate;

            for (const auto& a : automations)
            {
                if (seconds < a.from)
                    continue;

                const double t = a.to > a.from ? std::min (1.0, (seconds - a.from) / (a.to - a.from)) : 1.0;
                setRealValue (processor, a.id, (float) (a.start + (a.end - a.start) * t));
            }

            midi.clear();

            for (const auto& e : midiEvents)
                if (e.sample >= start && e.sample < start + n)
                    midi.addEvent (e.message, e.sample - start);

            buffer.setSize (2, n, false, false, true);

            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, modulator.data() + start, n);

            const auto silentSpansBefore = processor.getEngine().getSilentSpanCount();
            processor.processBlock (buffer, midi);

            for (int k = 0; k < 2; ++k)
                if (idleStarts[k] >= start && idleStarts[k] < start + n)
                    render.idleInPause[k] = processor.getEngine().getSilentSpanCount() > silentSpansBefore;

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, start, buffer, c, 0, n);
        }
    }

    user.deleteRecursively();
    return render;
}

// On a thread of its own, as a host's audio thread: the audio randomness is per thread and
// starts from the same state in every new thread, whatever other tests drew before.
Render renderScenario()
{
    Render render;
    std::thread audio ([&render] { render = renderOnThisThread(); });
    audio.join();
    return render;
}

juce::File referenceFile()
{
    return juce::File (ORVANE_TEST_SOURCE_DIR).getChildFile ("reference/vocoder-render.wav.gz");
}

bool writeReference (const juce::AudioBuffer<float>& render, const juce::File& file, const juce::String& commit)
{
    juce::MemoryBlock wav;
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::riffInfoComment, "Orvane render reference, made from commit " + commit);

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (wav, false), rate, 2, 32, metadata, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (render, 0, render.getNumSamples()))
            return false;
    }

    juce::MemoryBlock packed;
    return gzipCompressBlock (wav, packed) && file.replaceWithData (packed.getData(), packed.getSize());
}

// The reference's samples and the comment naming its commit; false when it cannot be read.
bool readReference (const juce::File& file, juce::AudioBuffer<float>& samples, juce::String& comment)
{
    juce::MemoryBlock packed, wav;

    if (! file.loadFileAsData (packed) || ! gzipDecompressBlock (packed.getData(), packed.getSize(), wav, 64u << 20))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (wav, false), true));

    if (reader == nullptr || reader->numChannels != 2 || reader->sampleRate != rate)
        return false;

    comment = reader->metadataValues[juce::WavAudioFormat::riffInfoComment].substring (0, commentLimit);
    samples.setSize (2, (int) reader->lengthInSamples);
    return reader->read (&samples, 0, (int) reader->lengthInSamples, 0, true, true);
}

// The first sample from `from` on above -100 dBFS: where a note after a pause starts (the
// reverb's residue while nothing plays stays far below).
constexpr float onsetLevel = 1.0e-5f;

int firstSoundAfter (const juce::AudioBuffer<float>& b, int from)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > onsetLevel || std::abs (b.getSample (1, i)) > onsetLevel)
            return i;

    return -1;
}
} // namespace

TEST (RenderReference, OutputMatchesTheReferenceRender)
{
    const auto rendered = renderScenario();
    const auto& render = rendered.output;
    ASSERT_TRUE (allFinite (render));

    const auto outPath = juce::SystemStats::getEnvironmentVariable ("ORVANE_RENDER_REFERENCE_OUT", {});

    if (outPath.isNotEmpty())
    {
        const auto commit = juce::SystemStats::getEnvironmentVariable ("ORVANE_RENDER_REFERENCE_COMMIT", {});
        ASSERT_TRUE (commit.isNotEmpty()) << "name the commit the reference is made from";
        ASSERT_TRUE (writeReference (render, juce::File::getCurrentWorkingDirectory().getChildFile (outPath), commit));
        GTEST_SKIP() << "reference written to " << outPath;
    }

    juce::AudioBuffer<float> reference;
    juce::String comment;
    ASSERT_TRUE (readReference (referenceFile(), reference, comment)) << referenceFile().getFullPathName();
    ASSERT_TRUE (comment.contains ("made from commit")) << comment;
    ASSERT_EQ (reference.getNumSamples(), render.getNumSamples());

    // The scenario is what it claims: sound, and silence well inside each pause.
    const float peak = reference.getMagnitude (0, reference.getNumSamples());
    ASSERT_GT (peak, 0.05f);

    for (int k = 0; k < 2; ++k)
        ASSERT_GE (firstSoundAfter (reference, idleStarts[k]), idleEnds[k]) << "the reference's tails run into pause " << k;

    // Within -100 dB of the reference's peak, everywhere.
    float worst = 0.0f;
    int worstAt = 0;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < render.getNumSamples(); ++i)
        {
            const float d = std::abs (render.getSample (c, i) - reference.getSample (c, i));

            if (d > worst)
            {
                worst = d;
                worstAt = i;
            }
        }
    }

    const double differenceDb = worst > 0.0f ? 20.0 * std::log10 (worst / peak) : -std::numeric_limits<double>::infinity();
    EXPECT_LE (differenceDb, -100.0) << "at sample " << worstAt << " (" << worstAt / rate << " s); reference: " << comment;

    // The first sound after each long silence starts at the same sample, and the silence cost
    // next to nothing.
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ (firstSoundAfter (render, idleStarts[k]), firstSoundAfter (reference, idleStarts[k])) << "after pause " << k;
        EXPECT_TRUE (rendered.idleInPause[k]) << "pause " << k;
    }

    std::cout << "[ render   ] peak difference "
              << (worst > 0.0f ? juce::String (differenceDb, 1) + " dB at " + juce::String (worstAt / rate, 4) + " s"
                               : juce::String ("none (bit-exact)"))
              << "; " << comment << std::endl;
}

#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <vector>

// The command-line host as a user runs it: the built orvane_host program on the built bundle,
// with the test's own user data folder (the child process inherits it).
namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

Run runHost (const juce::StringArray& arguments)
{
    juce::StringArray command { ORVANE_HOST_TOOL, "--plugin", ORVANE_TEST_BUNDLE };
    command.addArray (arguments);

    juce::ChildProcess process;
    Run run;

    if (! process.start (command))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

void writeNoise (const juce::File& file)
{
    juce::AudioBuffer<float> noise (1, 48000);
    juce::Random random (24);

    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
}

double rmsDbOf (const juce::File& wavFile)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile));

    if (reader == nullptr)
        return -999.0;

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    const auto rms = audio.getRMSLevel (0, 0, audio.getNumSamples());
    return juce::Decibels::gainToDecibels (rms, -200.0f);
}

struct SavedState
{
    std::unique_ptr<juce::XmlElement> xml;

    juce::String operator[] (const char* attribute) const { return xml != nullptr ? xml->getStringAttribute (attribute) : juce::String(); }

    double value (const juce::String& id) const
    {
        auto* param = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
        return param != nullptr ? param->getDoubleAttribute ("value") : -999.0;
    }
};

SavedState readState (const juce::File& file) { return { juce::parseXML (file) }; }
} // namespace

TEST (OrvaneHostTool, ListsPresetsLoadsOneByNameSetsValuesAndKeepsTheStateThroughAFile)
{
    const auto list = runHost ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    const auto names = juce::StringArray::fromLines (list.output.trim());
    EXPECT_EQ (names[0], "Factory/Init");
    EXPECT_TRUE (names.contains ("Factory/Leads/Talkbox")) << list.output;

    TempFolder temp;
    const auto noise = temp / "noise.wav";
    writeNoise (noise);

    // A preset by its name without the bank, two values on top, the state saved as set up.
    const auto first = runHost ({ "--out", (temp / "first.wav").getFullPathName(), "--modulator", noise.getFullPathName(),
                                  "--seconds", "1", "--preset", "Leads/Talkbox", "--set", "OutputGain=0.5",
                                  "--set", "NumUnisonVoices=4", "--save-state", (temp / "first.xml").getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_TRUE (first.output.contains ("preset Factory/Leads/Talkbox")) << first.output;

    const auto state = readState (temp / "first.xml");
    ASSERT_NE (state.xml, nullptr);
    EXPECT_EQ (state["presetBank"], "Factory");
    EXPECT_EQ (state["presetName"], "Leads/Talkbox");
    EXPECT_EQ (state["presetDirty"], "1"); // changed after the load
    EXPECT_EQ (state["fxChain"], "EQ,Compressor,Echo,Limiter");
    EXPECT_NEAR (state.value ("OutputGain"), 0.5, 1e-5);
    EXPECT_NEAR (state.value ("NumUnisonVoices"), 4.0, 1e-6);

    // The same state from the file, with the output gain a quarter of it: the same sound 12 dB
    // lower (the gain follows the limiter), and everything else as saved.
    const auto second = runHost ({ "--out", (temp / "second.wav").getFullPathName(), "--modulator", noise.getFullPathName(),
                                   "--seconds", "1", "--state", (temp / "first.xml").getFullPathName(),
                                   "--set", "OutputGain=0.125", "--save-state", (temp / "second.xml").getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;

    const auto restored = readState (temp / "second.xml");
    EXPECT_EQ (restored["presetName"], "Leads/Talkbox");
    EXPECT_EQ (restored["fxChain"], "EQ,Compressor,Echo,Limiter");
    EXPECT_NEAR (restored.value ("NumUnisonVoices"), 4.0, 1e-6);
    EXPECT_NEAR (restored.value ("OutputGain"), 0.125, 1e-5);

    const double firstDb = rmsDbOf (temp / "first.wav"), secondDb = rmsDbOf (temp / "second.wav");
    EXPECT_GT (firstDb, -40.0);
    EXPECT_NEAR (secondDb - firstDb, juce::Decibels::gainToDecibels (0.25), 0.2);

    // The first program of a new instance, which the plug-in already shows the host as current.
    const auto init = runHost ({ "--out", (temp / "init.wav").getFullPathName(), "--seconds", "0.1", "--preset", "Init",
                                 "--save-state", (temp / "init.xml").getFullPathName() });
    ASSERT_EQ (init.exitCode, 0) << init.output;
    EXPECT_EQ (readState (temp / "init.xml")["presetName"], "Init");
}

TEST (OrvaneHostTool, RefusesWhatItCannotDoWithAClearMessageAndWritesNothing)
{
    TempFolder temp;
    const auto garbage = temp / "garbage.xml";
    garbage.replaceWithText ("<NOT_A_STATE/>");

    // A user bank that also holds an "Init".
    writeBankFile (getUserDataDir ("Orvane").getChildFile ("Presets/Mine.orv"), "Mine", { presetObject ("Init", {}) });

    const struct
    {
        juce::StringArray arguments;
        const char* message;
    } cases[] = {
        { { "--preset", "Nope" }, "No preset named \"Nope\"; --list-presets lists them" },
        { { "--preset", "talk" }, "No preset named \"talk\"; did you mean Factory/Leads/Robot Talk, Factory/Leads/Talkbox?" },
        { { "--preset", "Init" }, "More than one preset is named \"Init\": Factory/Init, Mine/Init" },
        { { "--set", "vocatt=2" }, "No parameter with the ID \"vocatt\"; did you mean VocAtt?" },
        { { "--set", "VocAtt" }, "--set takes ID=VALUE, not \"VocAtt\"" },
        { { "--set", "VocAtt=fast" }, "VocAtt takes a number from 0.2 to 500, not \"fast\"" },
        { { "--set", "VocAtt=nan" }, "VocAtt takes a number from 0.2 to 500, not \"nan\"" },
        { { "--set", "VocAtt=0.6e499999761581421" }, "VocAtt takes a number from 0.2 to 500" },
        { { "--set", "NumVoices=2.5" }, "NumVoices takes a whole number from 1 to 24, not \"2.5\"" },
        { { "--state", (temp / "missing.xml").getFullPathName() }, "No state file: " },
        { { "--state", garbage.getFullPathName() }, "The file holds no Orvane state: " },
        { { "--chord", "60,x" }, "--chord takes MIDI note numbers from 0 to 127" },
        { { "--block", "0" }, "--block takes a whole number from 1 to 8192" },
        { { "--frobnicate" }, "Unknown option \"--frobnicate\"" },
        { { "--preset" }, "--preset needs a value" },
    };

    const auto out = temp / "out.wav";

    for (const auto& c : cases)
    {
        juce::StringArray arguments { "--out", out.getFullPathName(), "--seconds", "0.1" };
        arguments.addArray (c.arguments);
        const auto run = runHost (arguments);

        EXPECT_NE (run.exitCode, 0) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.message)) << c.arguments.joinIntoString (" ") << "\n" << run.output;
        EXPECT_FALSE (out.exists()) << c.arguments.joinIntoString (" ");
    }

    // The same user preset by its full name loads.
    const auto mine = runHost ({ "--out", out.getFullPathName(), "--seconds", "0.1", "--preset", "Mine/Init" });
    EXPECT_EQ (mine.exitCode, 0) << mine.output;
    EXPECT_TRUE (out.existsAsFile());
}

// A song whose MIDI holds a program change, rendered offline: the host asks for the program on
// its processing thread just before the block that holds the change. The program plays from
// that block on, and the file is the same on every run.
TEST (OrvaneHostTool, ASongWithAProgramChangeRendersTheSameEveryTime)
{
    TempFolder temp;
    const auto noise = temp / "noise.wav";
    writeNoise (noise);

    // A chord from the start; with `program`, that program at one second (tick 960 at 120 bpm).
    auto writeSong = [&] (const juce::File& file, int program)
    {
        juce::MidiMessageSequence track;

        for (const int note : { 57, 60, 64 })
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
            track.addEvent (juce::MidiMessage::noteOff (1, note), 1800.0);
        }

        if (program >= 0)
            track.addEvent (juce::MidiMessage::programChange (1, program), 960.0);

        track.updateMatchedPairs();
        juce::MidiFile song;
        song.setTicksPerQuarterNote (480);
        song.addTrack (track);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && song.writeTo (out);
    };

    const auto list = runHost ({ "--list-presets" });
    const int choir = juce::StringArray::fromLines (list.output.trim()).indexOf ("Factory/Pads/Choir");
    ASSERT_GT (choir, 0) << list.output;
    ASSERT_TRUE (writeSong (temp / "plain.mid", -1));
    ASSERT_TRUE (writeSong (temp / "song.mid", choir));

    auto render = [&] (const char* song, const char* out)
    {
        const auto run = runHost ({ "--out", (temp / out).getFullPathName(), "--modulator", noise.getFullPathName(),
                                    "--midi", (temp / song).getFullPathName(), "--seconds", "2" });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock bytes;
        (temp / out).loadFileAsData (bytes);
        return bytes;
    };

    const auto first = render ("song.mid", "first.wav");
    const auto plain = render ("plain.mid", "plain.wav");
    ASSERT_GT (first.getSize(), 48000u * 2 * 3);
    ASSERT_EQ (first.getSize(), plain.getSize());

    // The same as the song without it up to the block that holds the change, then not.
    const size_t header = first.getSize() - 96000u * 2 * 3; // 24-bit stereo samples after the header
    const size_t change = header + (size_t) (48000 / 256 * 256) * 2 * 3;
    EXPECT_EQ (std::memcmp (first.getData(), plain.getData(), change), 0) << "the program played before its block";
    EXPECT_NE (std::memcmp (static_cast<const char*> (first.getData()) + change, static_cast<const char*> (plain.getData()) + change,
                            first.getSize() - change),
               0)
        << "the program change did nothing";

    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE (render ("song.mid", "again.wav") == first) << "run " << run << " differs";
}

// One linked echo time set on the command line plays on both sides from the first block, so a
// render comes out the same to the byte run after run, however late the plug-in's message
// thread copies the time to the other side, and the same as setting the other side.
TEST (OrvaneHostTool, ALinkedEchoTimeRendersTheSameEveryRun)
{
    TempFolder temp;
    const auto noise = temp / "noise.wav";
    writeNoise (noise);

    auto renderWith = [&] (const juce::String& name, const char* time)
    {
        const auto out = temp / name;
        const auto run = runHost ({ "--out", out.getFullPathName(), "--modulator", noise.getFullPathName(),
                                    "--chord", "57,60,64", "--seconds", "2", "--set", "EchoEnable=1",
                                    "--set", "EchoTempoSync=0", "--set", time });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock bytes;
        out.loadFileAsData (bytes);
        return bytes;
    };

    std::vector<juce::MemoryBlock> renders;

    for (int i = 0; i < 5; ++i)
        renders.push_back (renderWith ("left" + juce::String (i) + ".wav", "EchoFreeL=0.05"));

    renders.push_back (renderWith ("right.wav", "EchoFreeR=0.05"));
    ASSERT_GT (renders[0].getSize(), 100000u);

    // Which of the distinct files each run wrote, in order: the left ones, then the right one.
    std::vector<juce::MemoryBlock> distinct;
    juce::String which;

    for (const auto& r : renders)
    {
        auto found = std::find (distinct.begin(), distinct.end(), r);

        if (found == distinct.end())
            found = distinct.insert (distinct.end(), r);

        which << (int) (found - distinct.begin()) << " ";
    }

    EXPECT_EQ (distinct.size(), 1u) << "files written, five setting the left time and one the right: " << which;
}

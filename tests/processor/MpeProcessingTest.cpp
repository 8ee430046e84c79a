#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace mpe_processing_test
{
// MPE notes through the whole processor: the shipped analyser turns a noise modulator into
// band levels, so a held note sounds, and what the pedal and the panic controllers do is
// heard in the output and seen in the engine's voice pool.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int blocksPerSecond = (int) (rate / block);

juce::MidiMessage on (int channel, int key) { return juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100); }
juce::MidiMessage off (int channel, int key) { return juce::MidiMessage::noteOff (channel, key); }
juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }

struct MpeRig
{
    TempFolder temp;
    ScopedResourceRoots roots { juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp / "user" };
    OrvaneAudioProcessor p;
    signal_measure::Noise modulator { 5 };

    MpeRig()
    {
        // The output is the voices alone (no echo, reverb or chorus tail), and a released
        // note is gone (-100 dB) within a second.
        for (auto* id : { "ChorusEnable", "EchoEnable", "ReverbEnable" })
            setRealValue (p, id, 0.0f);

        setRealValue (p, "AmpEnvR", 0.06f);
        p.prepareToPlay (rate, block);
        EXPECT_TRUE (p.isMpeActive());
    }

    // Plays the messages at the start of the first block, then `blocks` blocks of noise into
    // the modulator input; returns the level of the last block's left output in dB.
    double play (std::initializer_list<juce::MidiMessage> messages, int blocks = 1)
    {
        juce::AudioBuffer<float> buffer (2, block);
        double lastDb = -600.0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, 0.3f * modulator.next());

            juce::MidiBuffer midi;

            if (b == 0)
                for (const auto& m : messages)
                    midi.addEvent (m, 0);

            p.processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer));
            lastDb = signal_measure::toDb (signal_measure::rms (buffer.getReadPointer (0), 0, block));
        }

        return lastDb;
    }

    int voices() { return p.getEngine().getActiveVoiceCount(); }
};

constexpr double soundingDb = -60.0;  // a held note under this noise sits far above it
constexpr double silentDb = -120.0;
} // namespace

// The pedal on any channel of the zone (the note's own member channel, another member, the
// master) holds a released MPE note until it is lifted; without it the note dies away.
TEST (MpeProcessing, SustainFromAnyChannelHoldsAReleasedNote)
{
    struct Case { const char* label; int pedalChannel; };

    for (const auto& [label, pedalChannel] : { Case { "the note's member channel", 2 }, Case { "another member channel", 9 },
                                              Case { "the master channel", 1 }, Case { "no pedal", 0 } })
    {
        SCOPED_TRACE (label);
        MpeRig rig;
        ASSERT_GT (rig.play ({ on (2, 60) }, blocksPerSecond / 2), soundingDb);
        ASSERT_EQ (rig.voices(), 1);

        if (pedalChannel > 0)
        {
            rig.play ({ cc (pedalChannel, 64, 127) });
            EXPECT_TRUE (rig.p.isSustainHeld());
            EXPECT_TRUE (rig.p.getEngine().isSustainOn());
        }

        const double afterRelease = rig.play ({ off (2, 60) }, blocksPerSecond);
        EXPECT_FALSE (rig.p.isNoteHeld (60));

        if (pedalChannel == 0)
        {
            EXPECT_LT (afterRelease, silentDb);
            EXPECT_EQ (rig.voices(), 0);
            continue;
        }

        EXPECT_GT (afterRelease, soundingDb);
        EXPECT_EQ (rig.voices(), 1);

        // Lifted on the same channel it went down on, the note ends.
        const double afterLift = rig.play ({ cc (pedalChannel, 64, 0) }, blocksPerSecond);
        EXPECT_FALSE (rig.p.isSustainHeld());
        EXPECT_LT (afterLift, silentDb);
        EXPECT_EQ (rig.voices(), 0);
    }
}

// All sound off and all notes off, from the notes' member channel, another member or the
// master, end every held MPE note at once, pedal-held ones included, and the keys play
// normally afterwards.
TEST (MpeProcessing, PanicControllersLeaveNoHeldNoteAndNoVoice)
{
    for (int controller : { 120, 123 })
    {
        for (int channel : { 2, 9, 1 })
        {
            SCOPED_TRACE ("controller " + std::to_string (controller) + " on channel " + std::to_string (channel));
            MpeRig rig;
            ASSERT_GT (rig.play ({ on (2, 60), on (3, 67), on (4, 60) }, blocksPerSecond / 2), soundingDb);
            rig.play ({ cc (3, 64, 127), off (3, 67) }); // 67 now sounds by the pedal only
            ASSERT_EQ (rig.voices(), 2);
            ASSERT_TRUE (rig.p.isNoteHeld (60));

            rig.play ({ cc (channel, controller, 0) });
            EXPECT_FALSE (rig.p.isNoteHeld (60));
            EXPECT_FALSE (rig.p.isNoteHeld (67));
            EXPECT_EQ (rig.p.getMpeInput().getNoteCount (60), 0);
            EXPECT_EQ (rig.voices(), 0);
            EXPECT_LT (rig.play ({}), silentDb);

            // The same key again starts, and its note-off ends it: nothing hangs.
            EXPECT_GT (rig.play ({ on (5, 60) }, blocksPerSecond / 2), soundingDb);
            EXPECT_EQ (rig.voices(), 1);
            rig.play ({ cc (3, 64, 0) });
            EXPECT_LT (rig.play ({ off (5, 60) }, blocksPerSecond), silentDb);
            EXPECT_EQ (rig.voices(), 0);
        }
    }
}
} // namespace mpe_processing_test

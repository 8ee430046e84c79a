/*
 * Tests of orv::MpeInput against a spy target, then of the whole processor switching between MPE
 * and plain notes. Each MIDI message goes through handleMidi one at a time, and its return value
 * (whether the message was consumed) is checked together with what reached the target. The
 * processor cases run one cleared 64-sample stereo block per message, so each message has been
 * processed before the next check.
 */
#include "processor/MpeInput.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Note events are logged as strings in arrival order so tests can compare whole sequences.
// Expression calls overwrite a slot indexed by key, so keys must lie in 0..127 and only the latest
// value per key survives.
struct SpyTarget : orv::MpeTarget
{
    std::vector<juce::String> events;
    std::array<float, 128> bend {}, pressure {}, timbre {};

    // Velocity is printed with two decimals, so full velocity reads as 1.00 and a velocity byte of
    // 64 as 0.50.
    void noteOn (int key, float velocity) override { events.push_back ("on " + juce::String (key) + " " + juce::String (velocity, 2)); }
    void noteOff (int key) override { events.push_back ("off " + juce::String (key)); }
    void setNotePitchbend (int key, float semitones) override { bend[(size_t) key] = semitones; }
    void setNotePressure (int key, float p) override { pressure[(size_t) key] = p; }
    void setNoteTimbre (int key, float t) override { timbre[(size_t) key] = t; }
};

// Always full velocity 127, which the spy logs as 1.00.
juce::MidiMessage on (int channel, int key) { return juce::MidiMessage::noteOn (channel, key, (juce::uint8) 127); }
juce::MidiMessage off (int channel, int key) { return juce::MidiMessage::noteOff (channel, key); }
} // namespace

TEST (MpeInput, LowerZoneOfFifteenMembers)
{
    SpyTarget spy;
    orv::MpeInput mpe (spy);
    const auto zone = mpe.getInstrument().getZoneLayout().getLowerZone();

    EXPECT_TRUE (zone.isActive());
    EXPECT_EQ (zone.numMemberChannels, 15);
    // With a 48-semitone per-note range, wheel value 16383 maps to +48 and 0 maps to -48, as the
    // tests below check.
    EXPECT_EQ (zone.perNotePitchbendRange, 48);
    EXPECT_EQ (zone.masterPitchbendRange, 2);
    EXPECT_FALSE (mpe.getInstrument().getZoneLayout().getUpperZone().isActive());
}

TEST (MpeInput, TwoChannelsOnOneKeyShareIt)
{
    SpyTarget spy;
    orv::MpeInput mpe (spy);

    EXPECT_TRUE (mpe.handleMidi (on (2, 60)));
    EXPECT_TRUE (mpe.handleMidi (juce::MidiMessage::pitchWheel (2, 16383)));
    // 16383 is the top of the 14-bit wheel, so this is the full +48.
    EXPECT_EQ (spy.bend[60], 48.0f);

    EXPECT_TRUE (mpe.handleMidi (on (3, 60)));
    EXPECT_EQ (spy.bend[60], 0.0f); // the newest note owns the key's expression
    EXPECT_EQ (mpe.getNoteCount (60), 2);

    // Expression of a note that does not own the key is not sent.
    EXPECT_TRUE (mpe.handleMidi (juce::MidiMessage::pitchWheel (2, 0)));
    EXPECT_EQ (spy.bend[60], 0.0f);

    // Releasing the owner hands the key to the other note, which keeps sounding.
    EXPECT_TRUE (mpe.handleMidi (off (3, 60)));
    // Channel 2's last wheel value of 0 was withheld while channel 3 owned the key, but it was
    // kept: the handover sends it now, giving -48.
    EXPECT_EQ (spy.bend[60], -48.0f);
    // Two note-ons and no note-off: releasing one of two notes on a key does not end the key.
    EXPECT_EQ (spy.events, (std::vector<juce::String> { "on 60 1.00", "on 60 1.00" }));

    EXPECT_TRUE (mpe.handleMidi (off (2, 60)));
    EXPECT_EQ (spy.events.back(), "off 60");
    EXPECT_EQ (mpe.getNoteCount (60), 0);
}

TEST (MpeInput, RepeatedNoteOnRetriggersWithoutNoteOff)
{
    SpyTarget spy;
    orv::MpeInput mpe (spy);
    mpe.handleMidi (on (2, 64));
    mpe.handleMidi (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 64));

    // The second note-on on the same channel and key retriggers with the new velocity, and the key
    // still counts one note.
    EXPECT_EQ (spy.events, (std::vector<juce::String> { "on 64 1.00", "on 64 0.50" }));
    EXPECT_EQ (mpe.getNoteCount (64), 1);
}

TEST (MpeInput, WhatIsConsumed)
{
    SpyTarget spy;
    orv::MpeInput mpe (spy);
    mpe.handleMidi (on (5, 62));

    struct Case { juce::MidiMessage message; bool consumed; const char* what; };
    // Each case pairs a message with whether handleMidi should return true for it. Only the
    // member-channel expression messages and the parameter-number controller are expected to be
    // consumed.
    const Case cases[] = {
        { juce::MidiMessage::pitchWheel (5, 8192), true, "member pitch wheel" },
        { juce::MidiMessage::pitchWheel (1, 8192), false, "master pitch wheel bends everything" },
        { juce::MidiMessage::channelPressureChange (5, 127), true, "member channel pressure" },
        { juce::MidiMessage::controllerEvent (5, 74, 90), true, "timbre" },
        { juce::MidiMessage::controllerEvent (5, 64, 127), false, "sustain" },
        { juce::MidiMessage::controllerEvent (5, 1, 127), false, "mod wheel" },
        { juce::MidiMessage::controllerEvent (1, 101, 0), true, "parameter number" },
        { juce::MidiMessage::controllerEvent (5, 121, 0), false, "reset controllers" },
        { juce::MidiMessage::aftertouchChange (5, 62, 10), false, "poly pressure on a member channel" },
        { juce::MidiMessage::programChange (5, 3), false, "program change" },
        { juce::MidiMessage::midiClock(), false, "system" },
    };

    for (auto& c : cases)
        EXPECT_EQ (mpe.handleMidi (c.message), c.consumed) << c.what;

    // Pressure 127 gives 1.0, the centred wheel (8192) gives 0 semitones, and controller 74 at 90
    // gives about 90/127, roughly 0.709.
    EXPECT_EQ (spy.pressure[62], 1.0f);
    EXPECT_EQ (spy.bend[62], 0.0f);
    EXPECT_NEAR (spy.timbre[62], 90.0f / 127.0f, 0.01f);
}

TEST (MpeInput, PanicFromAnyChannelLeavesNoHungKey)
{
    for (int controller : { 120, 123 })
    {
        SpyTarget spy;
        orv::MpeInput mpe (spy);
        mpe.handleMidi (on (2, 60));
        mpe.handleMidi (on (3, 60));
        mpe.handleMidi (on (4, 67));

        // Controllers 120 (all sound off) and 123 (all notes off), sent on channel 9, which holds
        // none of the notes. The call returns false, yet every key is still cleared.
        EXPECT_FALSE (mpe.handleMidi (juce::MidiMessage::controllerEvent (9, controller, 0)));
        EXPECT_EQ (mpe.getNoteCount (60), 0);
        EXPECT_EQ (mpe.getNoteCount (67), 0);
        EXPECT_EQ (mpe.getInstrument().getNumPlayingNotes(), 0);

        // A new note on the same key starts and ends normally afterwards.
        spy.events.clear();
        mpe.handleMidi (on (2, 60));
        mpe.handleMidi (off (2, 60));
        EXPECT_EQ (spy.events, (std::vector<juce::String> { "on 60 1.00", "off 60" })) << controller;
    }
}

TEST (MpeInput, ClearNotesReleasesEveryKeyOnce)
{
    SpyTarget spy;
    orv::MpeInput mpe (spy);
    mpe.handleMidi (on (2, 60));
    mpe.handleMidi (on (3, 60));
    mpe.handleMidi (on (4, 72));
    spy.events.clear();

    mpe.clearNotes();
    std::sort (spy.events.begin(), spy.events.end());
    // Sorted because the order of release is not part of the contract. Key 60 had two notes but is
    // released only once.
    EXPECT_EQ (spy.events, (std::vector<juce::String> { "off 60", "off 72" }));
}

//==============================================================================
namespace
{
// The MIDI buffer is taken by value, so callers can pass a temporary or {} for an empty block.
void runBlock (OrvaneAudioProcessor& p, juce::MidiBuffer midi)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    p.processBlock (buffer, midi);
}

juce::MidiBuffer single (const juce::MidiMessage& m)
{
    juce::MidiBuffer b;
    b.addEvent (m, 0);
    return b;
}
} // namespace

TEST (MpeInput, ProcessorSwitchesBetweenMpeAndPlainNotes)
{
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    EXPECT_TRUE (p.isMpeActive()); // on by default

    // A member-channel bend is per note under MPE.
    runBlock (p, single (on (2, 60)));
    runBlock (p, single (juce::MidiMessage::pitchWheel (2, 16383)));
    // Under MPE the bend goes to key 60 alone at the full 48 semitones; the global wheel stays at
    // 0.
    EXPECT_EQ (p.getEngine().getNotePitchBend (60), 48.0f);
    EXPECT_EQ (p.getEngine().getPitchWheel(), 0.0f);
    EXPECT_TRUE (p.isNoteHeld (60));

    // Switching MPE off releases its notes and clears the per-note tables.
    setRealValue (p, "MpeEnable", 0.0f);
    // The parameter change is only checked after an empty block has been processed.
    runBlock (p, {});
    EXPECT_FALSE (p.isMpeActive());
    EXPECT_FALSE (p.isNoteHeld (60));
    EXPECT_EQ (p.getEngine().getNotePitchBend (60), 0.0f);

    // Plain path: the same bend is the global wheel.
    runBlock (p, single (juce::MidiMessage::pitchWheel (2, 16383)));
    // Without MPE, 16383 moves the global wheel to about 1.0; the tolerance absorbs the 14-bit
    // wheel having one fewer step above centre than below.
    EXPECT_NEAR (p.getEngine().getPitchWheel(), 1.0f, 1e-3f);

    // A plain note held while MPE comes on still ends with its note-off.
    runBlock (p, single (on (1, 48)));
    setRealValue (p, "MpeEnable", 1.0f);
    runBlock (p, {});
    EXPECT_TRUE (p.isMpeActive());
    EXPECT_TRUE (p.isNoteHeld (48));
    runBlock (p, single (off (1, 48)));
    EXPECT_FALSE (p.isNoteHeld (48));
}

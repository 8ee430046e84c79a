/*
 * Feeds the MIDI that belongs to MPE into a juce::MPEInstrument, and turns the note callbacks the
 * instrument makes during processNextMidiEvent into the target's per-key notes and expression.
 * keyCounts holds how many MPE notes sound on each key, so a key is released only when its last
 * note ends. keyOwners holds the noteID whose pressure, bend and timbre drive the key. handleMidi
 * sets retriggeredKey around a single event, so a note the instrument replaces sends no note-off.
 */
#include "MpeInput.h"

namespace orv
{
MpeInput::MpeInput (MpeTarget& t) : target (t)
{
    instrument.addListener (this);
    resetZoneLayout();
}

MpeInput::~MpeInput()
{
    instrument.removeListener (this);
}

void MpeInput::clearKeys() noexcept
{
    keyCounts.fill (0);
    keyOwners.fill (0);
    retriggeredKey = -1;
}

void MpeInput::resetZoneLayout()
{
    juce::MPEZoneLayout layout;
    // Fifteen member channels in the lower zone (2 to 16, master channel 1), a per-note bend range
    // of 48 semitones and a master bend range of 2.
    layout.setLowerZone (15, 48, 2);
    instrument.setZoneLayout (layout); // releases the instrument's notes first
    clearKeys();
}

void MpeInput::clearNotes()
{
    instrument.releaseAllNotes();
    clearKeys();
}

bool MpeInput::handleMidi (const juce::MidiMessage& m)
{
    const auto* raw = m.getRawData();

    // Empty and system messages are never MPE, so the processor handles them.
    if (m.getRawDataSize() < 1 || raw[0] >= 0xf0)
        return false;

    const int channel = m.getChannel();

    if (m.isNoteOnOrOff())
    {
        if (! instrument.isUsingChannel (channel))
            return false;

        // A note held as a plain note when MPE came on is unknown to the instrument: let its
        // note-off take the plain path, or the key would hang.
        if (m.isNoteOff() && keyCounts[(size_t) m.getNoteNumber()] == 0
            && ! instrument.getNote (channel, m.getNoteNumber()).isValid())
            return false;

        if (m.isNoteOn())
        {
            lastVelocity = (float) m.getVelocity() / 127.0f;

            // A note-on for a key already playing on this channel makes the instrument replace
            // that note; marking the key keeps noteReleased from sending a note-off in between.
            if (instrument.getNote (channel, m.getNoteNumber()).isValid())
                retriggeredKey = m.getNoteNumber();
        }

        instrument.processNextMidiEvent (m);
        retriggeredKey = -1;
        return true;
    }

    if (m.isPitchWheel())
    {
        // Only bend on a member channel is per-note; the master channel's bend goes to the
        // processor's plain pitch wheel.
        if (! instrument.isMemberChannel (channel))
            return false;

        instrument.processNextMidiEvent (m);
        return true;
    }

    if (m.isChannelPressure())
    {
        if (! instrument.isUsingChannel (channel))
            return false;

        instrument.processNextMidiEvent (m);
        return true;
    }

    if (m.isAftertouch())
    {
        // Polyphonic aftertouch is taken only on the master channel; on other channels the
        // processor uses it as note pressure.
        if (! instrument.isMasterChannel (channel))
            return false;

        instrument.processNextMidiEvent (m);
        return true;
    }

    if (m.isController())
    {
        switch (m.getControllerNumber())
        {
            // Parameter-number selection and data entry go to the instrument from any channel and
            // are never passed on.
            case 6: case 38: case 98: case 99: case 100: case 101:
                instrument.processNextMidiEvent (m);
                return true;

            case 70: case 74: case 102: case 106:
                if (! instrument.isUsingChannel (channel))
                    return false;

                instrument.processNextMidiEvent (m);
                return true;

            case 120: case 123:
                // The instrument only honours all-notes-off on a master channel, and never
                // all-sound-off: a panic from any channel must clear every MPE note.
                clearNotes();
                // Not consumed, so the processor also runs its own all-notes-off.
                return false;

            case 121:
                instrument.processNextMidiEvent (m);
                return false;

            default:
                return false;
        }
    }

    return false;
}

float MpeInput::perNoteBendSemitones (const juce::MPENote& note) const
{
    const int v = note.pitchbend.as14BitInt();
    // Maps the 14-bit value to -1..1 around 8192: 0 gives -1, 8192 gives 0 and 16383 gives 1. For
    // example, 12288 gives 4096/8191, about 0.5, which the range of 48 turns into about 24
    // semitones.
    const float signedBend = v > 8191 ? (float) (v - 8192) / 8191.0f : (float) v / 8192.0f - 1.0f;

    const auto layout = instrument.getZoneLayout();
    const int c = note.midiChannel;

    for (auto zone : { layout.getLowerZone(), layout.getUpperZone() })
        if (zone.isActive() && zone.isUsingChannelAsMemberChannel (c))
            return (float) zone.perNotePitchbendRange * signedBend;

    // A note on no member channel, such as one on the master channel, gets no per-note bend.
    return 0.0f;
}

void MpeInput::sendExpression (const juce::MPENote& note)
{
    const int k = note.initialNote;
    target.setNotePitchbend (k, perNoteBendSemitones (note));
    // Pressure and timbre are 14-bit values, so 16383 maps to 1.
    target.setNotePressure (k, (float) note.pressure.as14BitInt() / 16383.0f);
    target.setNoteTimbre (k, (float) note.timbre.as14BitInt() / 16383.0f);
}

void MpeInput::noteAdded (juce::MPENote note)
{
    const int k = note.initialNote;

    if (k < 0 || k > 127)
        return;

    // The count stops at 255, the most a uint8 holds.
    if (keyCounts[(size_t) k] < 255)
        ++keyCounts[(size_t) k];

    // The newest note on a key takes over the key's expression.
    keyOwners[(size_t) k] = note.noteID;
    sendExpression (note);
    target.noteOn (k, lastVelocity);
}

void MpeInput::notePressureChanged (juce::MPENote note)
{
    const int k = note.initialNote;

    // Only the owning note's pressure reaches the key; other notes sharing the key are ignored.
    if (k >= 0 && k < 128 && keyOwners[(size_t) k] == note.noteID)
        target.setNotePressure (k, (float) note.pressure.as14BitInt() / 16383.0f);
}

void MpeInput::notePitchbendChanged (juce::MPENote note)
{
    const int k = note.initialNote;

    if (k >= 0 && k < 128 && keyOwners[(size_t) k] == note.noteID)
        target.setNotePitchbend (k, perNoteBendSemitones (note));
}

void MpeInput::noteTimbreChanged (juce::MPENote note)
{
    const int k = note.initialNote;

    if (k >= 0 && k < 128 && keyOwners[(size_t) k] == note.noteID)
        target.setNoteTimbre (k, (float) note.timbre.as14BitInt() / 16383.0f);
}

void MpeInput::noteReleased (juce::MPENote note)
{
    const int k = note.initialNote;

    if (k < 0 || k > 127)
        return;

    auto& count = keyCounts[(size_t) k];

    if (count > 0)
        --count;

    // The instrument is replacing this note; noteAdded follows and plays the key again.
    if (k == retriggeredKey)
        return;

    // The last note on the key has ended, so the key is released.
    if (count == 0)
    {
        keyOwners[(size_t) k] = 0;
        target.noteOff (k);
        return;
    }

    // A note that did not own the key ends silently, and the owner keeps the expression.
    if (keyOwners[(size_t) k] != note.noteID)
        return;

    keyOwners[(size_t) k] = 0;

    // Ownership passes to another note still playing on this key, searched from the last. Its
    // current bend, pressure and timbre are sent at once, so the key follows it without waiting
    // for its next change.
    for (int i = instrument.getNumPlayingNotes(); --i >= 0;)
    {
        const auto other = instrument.getNote (i);

        if (other.midiChannel >= 1 && other.midiChannel <= 16 && other.initialNote == k && other.noteID != note.noteID)
        {
            keyOwners[(size_t) k] = other.noteID;
            sendExpression (other);
            break;
        }
    }
}
} // namespace orv

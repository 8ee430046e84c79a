#pragma once

#include "MpeTarget.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orv
{
// Interprets MPE on a lower zone of 15 member channels (per-note bend range 48, master 2)
// and plays the target's ordinary notes. Several MPE notes may share a key; the key sounds
// while any of them does, and one of them owns the key's expression.
class MpeInput : private juce::MPEInstrument::Listener
{
public:
    explicit MpeInput (MpeTarget& target);
    ~MpeInput() override;

    // Returns true when the message was consumed as MPE; the processor handles the rest.
    bool handleMidi (const juce::MidiMessage& message);
    void resetZoneLayout();
    void clearNotes();

    juce::MPEInstrument& getInstrument() noexcept { return instrument; }
    int getNoteCount (int key) const noexcept { return key >= 0 && key < 128 ? keyCounts[(size_t) key] : 0; }

private:
    void noteAdded (juce::MPENote) override;
    void notePressureChanged (juce::MPENote) override;
    void notePitchbendChanged (juce::MPENote) override;
    void noteTimbreChanged (juce::MPENote) override;
    void noteReleased (juce::MPENote) override;

    void clearKeys() noexcept;
    void sendExpression (const juce::MPENote& note);
    float perNoteBendSemitones (const juce::MPENote& note) const;

    MpeTarget& target;
    juce::MPEInstrument instrument;
    float lastVelocity = 0.0f;
    int retriggeredKey = -1;
    std::array<juce::uint8, 128> keyCounts {};
    std::array<juce::uint16, 128> keyOwners {};
};
} // namespace orv

#pragma once

#include "MpeTarget.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orv
{
// Interprets MPE on a lower zone of 15 member channels and plays the target's notes.
class MpeInput : private juce::MPEInstrument::Listener
{
public:
    explicit MpeInput (MpeTarget& target);
    ~MpeInput() override;

    // Returns true when the message was consumed as MPE.
    bool handleMidi (const juce::MidiMessage& message);
    void resetZoneLayout();
    void clearNotes();

    juce::MPEInstrument& getInstrument() noexcept { return instrument; }

private:
    MpeTarget& target;
    juce::MPEInstrument instrument;
};
} // namespace orv

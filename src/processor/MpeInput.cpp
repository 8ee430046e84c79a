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

bool MpeInput::handleMidi (const juce::MidiMessage&)
{
    return false;
}

void MpeInput::resetZoneLayout()
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (15, 48, 2);
    instrument.setZoneLayout (layout);
}

void MpeInput::clearNotes()
{
    instrument.releaseAllNotes();
}
} // namespace orv

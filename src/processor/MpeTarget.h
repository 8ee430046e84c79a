#pragma once

namespace orv
{
// What the MPE input plays: the processor's notes and its per-note expression tables.
class MpeTarget
{
public:
    virtual ~MpeTarget() = default;

    virtual void noteOn (int key, float velocity) = 0;
    virtual void noteOff (int key) = 0;
    virtual void setNotePitchbend (int key, float semitones) = 0;
    virtual void setNotePressure (int key, float pressure) = 0;
    virtual void setNoteTimbre (int key, float timbre) = 0;
};
} // namespace orv

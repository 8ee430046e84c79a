#pragma once

#include <array>
#include <cstddef>

// The notes whose keys are down, in the order of their last note-on, each at most once.
// Fixed storage: safe on the audio thread.
class HeldNoteList
{
public:
    static constexpr int capacity = 128;

    // Moves the note to the end (adding it when absent). Notes outside 0..127 are ignored.
    void press (int note) noexcept;
    void release (int note) noexcept;
    void clear() noexcept { count = 0; }

    bool isEmpty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    int operator[] (int index) const noexcept { return notes[(size_t) index]; }
    bool contains (int note) const noexcept { return indexOf (note) >= 0; }

private:
    int indexOf (int note) const noexcept;

    std::array<int, capacity> notes {};
    int count = 0;
};

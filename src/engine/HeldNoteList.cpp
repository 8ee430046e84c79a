/*
 * Keeps held notes in press order, each at most once: pressing a held note again moves it to the
 * end.
 */
#include "HeldNoteList.h"

int HeldNoteList::indexOf (int note) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (notes[(size_t) i] == note)
            return i;

    return -1;
}

void HeldNoteList::press (int note) noexcept
{
    if (note < 0 || note >= capacity)
        return;

    // Removing any earlier copy first means count cannot exceed capacity.
    release (note);
    notes[(size_t) count++] = note;
}

void HeldNoteList::release (int note) noexcept
{
    const int at = indexOf (note);

    if (at < 0)
        return;

    for (int i = at + 1; i < count; ++i)
        notes[(size_t) (i - 1)] = notes[(size_t) i];

    --count;
}

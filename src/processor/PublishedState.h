#pragma once

#include <juce_core/juce_core.h>

#include <pthread.h>

// What plays, as threads other than the one loading it read it: the names of the analyzer, voice
// and sequence, the effect chain, and the preset that is current with its program. Together with
// the parameter values, it is what a state save holds.
//
// Everything here changes under its lock, and so do the values a load sets: a load makes all of
// its changes in one hold, inside the callback lock (see PresetLoads), so a reader that holds the
// lock sees one program whole. Nothing under it waits for another thread's work or calls out: it
// is held for the stores of a load's swaps (which take only the echo link's leaf lock, and swap
// new texts in so that the old ones are freed after) or for a reader's copies. It lends its
// priority to the holder: a real-time thread that reads waits only for those stores, never
// behind other work on a core it shares with the loading thread.
class PublishedState
{
public:
    PublishedState();
    ~PublishedState();

    // Re-entrant; for std::lock_guard.
    void lock() noexcept;
    void unlock() noexcept;

    struct Names
    {
        juce::String analyzer, voice, sequence;
        bool sequenceEdited = false;  // the sequence plays an edited copy
        juce::uint64 sequenceChange = 1; // moves on with every replacement of the played sequence
    };

    struct Preset
    {
        juce::String bankName, presetName; // both empty for none
        int program = 0;                   // the host's program for it (the last found, without one)
    };

    // Under the lock.
    Names names;
    juce::String chain; // the effect chain's module names, joined by ","
    Preset preset;

private:
    pthread_mutex_t mutex;

    JUCE_DECLARE_NON_COPYABLE (PublishedState)
};

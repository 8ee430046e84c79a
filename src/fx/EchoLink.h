#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Which of the echo's two sides plays on both while its link switch is on, and the copies that
// make the other side's parameter show it.
//
// Of each pair (free times, synced times) the side set last drives; switching the link on
// counts as setting the left side. The audio thread asks for the driving sides each block and
// hands their values to the echo last, so what plays never waits for a copy: a host setting one
// side on a thread of its own and rendering at once hears it on both.
//
// parameterSet() records, on whichever thread sets a parameter and as it takes the value, when
// each was set; the copies are made afterwards by applyPending() on a message-thread timer, and
// by flushPending() before a preset is captured; a state save writes the values as the copies
// will leave them (linkValues), making none. Setting the partner right away would take the partner's
// listener lock while JUCE may hold the changed parameter's, and two threads changing the two
// sides at once would deadlock. Never on the audio thread: setting a parameter takes its
// listener lock, which JUCE's client holds on its message thread for as long as the host takes
// each value it is told.
class EchoLink : private juce::Timer
{
public:
    // The five parameters: link switch, free left/right, synced left/right.
    EchoLink (juce::RangedAudioParameter* link,
              juce::RangedAudioParameter* freeLeft, juce::RangedAudioParameter* freeRight,
              juce::RangedAudioParameter* syncLeft, juce::RangedAudioParameter* syncRight);
    ~EchoLink() override;

    // A parameter took a value, on the thread that set it, from inside its setValue (see
    // ObservedParameters): ordered as the values were taken, whichever threads set them. A preset
    // load's or state restore's own value (see LoadChange) replaces what was set before and sets
    // nothing itself, so loaded values come back exactly as saved and the left side drives after
    // a load; a value another thread sets after the load's own, even while the load runs, is the
    // value set last, as after the load.
    void parameterSet (int parameterIndex) noexcept;

    // The parameter indices of the sides that drive, free pair first (-1 for a pair without
    // parameters). Lock-free and allocation-free, for the audio thread.
    std::array<int, 2> getDrivingSides() const noexcept;

    // Makes the pending copies. Safe on any thread but the audio thread; never waits (when
    // another thread is applying, this call leaves the work to it).
    void applyPending();

    // Makes the pending copies now, first waiting for a copy another thread is making, so
    // that both sides are equal when it returns. For a preset capture, on the message thread,
    // where the copies are made (its timer): no other thread makes one there to wait for.
    void flushPending();

    // Forgets the changes made so far: the copies not yet made, and which side was set last.
    // A preset load or state restore calls it in the span that sets its values (under the
    // callback lock, with nothing waited for): what was changed before is replaced by the loaded
    // values, and copying it afterwards would alter them. After a load the left side drives, as
    // when the link is switched on, whichever values the load happened to change. A copy under
    // way that read the driving side before then leaves the other side alone: it sets it, under
    // a lock of its own held for no more than that store, only if no discard came in between.
    void discardChanges() noexcept;

    // The values a save holds, as the pending copies will leave them: with the link on, the
    // other side of each pair that has a copy pending takes the driving side's value. `values`
    // holds every parameter's normalised value by index. Lock-free; changes no parameter.
    void linkValues (float* values, int numValues) const noexcept;

    // For tests: `midCopy` runs on a copy's thread between reading the driving side and setting
    // the other one, `copyAwaited` on a thread that finds a copy under way and is about to wait
    // for it (a flush). Set while no copy runs; null for none.
    struct Seams
    {
        std::function<void()> midCopy, copyAwaited;
    };

    void setSeams (const Seams* s) noexcept { seams.store (s); }

private:
    enum Slot { linkSlot, freeLeftSlot, freeRightSlot, syncLeftSlot, syncRightSlot, numSlots };

    void timerCallback() override { applyPending(); }

    Slot drivingSide (Slot left, Slot right) const noexcept;
    void awaitCopy() noexcept; // sets `applying`, once a copy under way has ended
    void applyHeld(); // with `applying` set by this thread
    void copyPair (Slot left, Slot right, bool linkChanged, std::uint64_t discardsSeen);

    std::array<juce::RangedAudioParameter*, numSlots> parameters;
    std::array<int, numSlots> indices;

    // When each slot was last set (0: not since the last load), never wrapping in practice.
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
    std::atomic<std::uint64_t> counter { 0 };
    std::array<std::atomic<std::uint64_t>, numSlots> setAt {};
    // Set since the last copy.
    std::array<std::atomic<bool>, numSlots> pending {};
    std::atomic_flag applying = ATOMIC_FLAG_INIT;

    // How many discards there have been; a copy sets the other side only while it is the count
    // it began with, under copyLock (a leaf, held for that test and one store).
    std::atomic<std::uint64_t> discards { 0 };
    std::mutex copyLock;
    std::atomic<const Seams*> seams { nullptr };
};

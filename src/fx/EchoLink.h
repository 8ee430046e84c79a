#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Keeps the echo's left and right times equal while its link switch is on: turning the
// link on copies left to right, and a change of either side is copied to the other.
//
// The listener only records which parameter changed; the copies are made afterwards by
// applyPending() on a message-thread timer, and by flushPending() before a save. Setting the
// partner from inside the listener would take the partner's listener lock while JUCE holds
// the changed parameter's, and two threads changing the two sides at once would deadlock.
// Never on the audio thread: setting a parameter takes its listener lock, which JUCE's client
// holds on its message thread for as long as the host takes each value it is told. The
// latest change of a pair wins, so the sides never drift apart.
class EchoLink : private juce::AudioProcessorParameter::Listener,
                 private juce::Timer
{
public:
    // The five parameters: link switch, free left/right, synced left/right. While the
    // suspend flag is set (a preset load or state restore), changes are not linked, so
    // restored values come back exactly as saved.
    EchoLink (juce::RangedAudioParameter* link,
              juce::RangedAudioParameter* freeLeft, juce::RangedAudioParameter* freeRight,
              juce::RangedAudioParameter* syncLeft, juce::RangedAudioParameter* syncRight,
              const std::atomic<bool>& suspend);
    ~EchoLink() override;

    // Makes the pending copies. Safe on any thread but the audio thread; never waits (when
    // another thread is applying, this call leaves the work to it).
    void applyPending();

    // Makes the pending copies now, first waiting for a copy another thread is making, so
    // that both sides are equal when it returns. For a state save or a preset capture.
    void flushPending();

    // Forgets changes not yet copied. A preset load or state restore calls it as it begins:
    // what was changed before is replaced by the loaded values, and copying it afterwards
    // would alter them.
    void discardPending() noexcept;

private:
    enum Slot { linkSlot, freeLeftSlot, freeRightSlot, syncLeftSlot, syncRightSlot, numSlots };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { applyPending(); }

    void applyHeld(); // with `applying` set by this thread
    void copyPair (Slot left, Slot right, juce::uint32 linkStamp);

    std::array<juce::RangedAudioParameter*, numSlots> parameters;
    const std::atomic<bool>& suspended;
    std::atomic<juce::uint32> counter { 0 };
    std::array<std::atomic<juce::uint32>, numSlots> stamps {}; // when each last changed, 0 = no change pending
    std::atomic_flag applying = ATOMIC_FLAG_INIT;
};

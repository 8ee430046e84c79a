#include "EchoLink.h"
#include "engine/OwnParameterChange.h"

#include <thread>

namespace
{
// Set while this thread applies a copy, so its own change is not recorded again.
thread_local bool applyingOnThisThread = false;
}

EchoLink::EchoLink (juce::RangedAudioParameter* link,
                    juce::RangedAudioParameter* freeLeft, juce::RangedAudioParameter* freeRight,
                    juce::RangedAudioParameter* syncLeft, juce::RangedAudioParameter* syncRight,
                    const std::atomic<bool>& suspend)
    : parameters { link, freeLeft, freeRight, syncLeft, syncRight }, suspended (suspend)
{
    for (auto* p : parameters)
        if (p != nullptr)
            p->addListener (this);

    startTimerHz (30);
}

EchoLink::~EchoLink()
{
    stopTimer();

    for (auto* p : parameters)
        if (p != nullptr)
            p->removeListener (this);
}

void EchoLink::parameterValueChanged (int parameterIndex, float)
{
    if (applyingOnThisThread || suspended.load())
        return;

    for (int slot = 0; slot < numSlots; ++slot)
        if (parameters[(size_t) slot] != nullptr && parameters[(size_t) slot]->getParameterIndex() == parameterIndex)
        {
            auto stamp = counter.fetch_add (1) + 1;

            if (stamp == 0) // after wrapping, 0 still means "nothing pending"
                stamp = counter.fetch_add (1) + 1;

            stamps[(size_t) slot].store (stamp);
            return;
        }
}

void EchoLink::applyPending()
{
    if (applyingOnThisThread || applying.test_and_set (std::memory_order_acquire))
        return;

    applyHeld();
}

void EchoLink::flushPending()
{
    if (applyingOnThisThread)
        return;

    // A copy in progress elsewhere takes a few parameter sets at most.
    while (applying.test_and_set (std::memory_order_acquire))
        std::this_thread::yield();

    applyHeld();
}

void EchoLink::applyHeld()
{
    applyingOnThisThread = true;
    const OwnParameterChange own;

    const auto linkStamp = stamps[linkSlot].exchange (0);
    copyPair (freeLeftSlot, freeRightSlot, linkStamp);
    copyPair (syncLeftSlot, syncRightSlot, linkStamp);

    applyingOnThisThread = false;
    applying.clear (std::memory_order_release);
}

void EchoLink::discardPending() noexcept
{
    for (auto& stamp : stamps)
        stamp.store (0);
}

void EchoLink::copyPair (Slot left, Slot right, juce::uint32 linkStamp)
{
    auto* link = parameters[linkSlot];
    auto* l = parameters[(size_t) left];
    auto* r = parameters[(size_t) right];
    const auto leftStamp = stamps[(size_t) left].exchange (0);
    const auto rightStamp = stamps[(size_t) right].exchange (0);

    if (link == nullptr || l == nullptr || r == nullptr || link->getValue() <= 0.5f)
        return;

    // Turning the link on counts as a change of the left side.
    const auto leftWhen = juce::jmax (leftStamp, linkStamp);

    if (leftWhen == 0 && rightStamp == 0)
        return;

    auto* from = rightStamp > leftWhen ? r : l;
    auto* to = from == l ? r : l;
    const auto value = from->getValue();

    if (to->getValue() != value)
        to->setValueNotifyingHost (value);
}

#include "EchoLink.h"
#include "engine/LoadChange.h"
#include "engine/OwnParameterChange.h"

#include <thread>

namespace
{
// Set while this thread applies a copy, so its own change is not recorded again.
thread_local bool applyingOnThisThread = false;
}

EchoLink::EchoLink (juce::RangedAudioParameter* link,
                    juce::RangedAudioParameter* freeLeft, juce::RangedAudioParameter* freeRight,
                    juce::RangedAudioParameter* syncLeft, juce::RangedAudioParameter* syncRight)
    : parameters { link, freeLeft, freeRight, syncLeft, syncRight }
{
    for (size_t slot = 0; slot < parameters.size(); ++slot)
        indices[slot] = parameters[slot] != nullptr ? parameters[slot]->getParameterIndex() : -1;

    startTimerHz (30);
}

EchoLink::~EchoLink()
{
    stopTimer();
}

void EchoLink::parameterSet (int parameterIndex) noexcept
{
    // A copy of ours repeats the driving side's value, and must not become the side set last.
    if (applyingOnThisThread)
        return;

    for (size_t slot = 0; slot < indices.size(); ++slot)
        if (indices[slot] == parameterIndex)
        {
            // The load's own value replaces whatever was set before it, and sets nothing itself
            // (see discardChanges); a value set on another thread after it is set last.
            const bool byLoad = LoadChange::isActiveOnThisThread();
            setAt[slot].store (byLoad ? 0 : counter.fetch_add (1) + 1);
            pending[slot].store (! byLoad);
            return;
        }
}

EchoLink::Slot EchoLink::drivingSide (Slot left, Slot right) const noexcept
{
    // Switching the link on counts as setting the left side; so does nothing set since a load.
    const auto leftAt = juce::jmax (setAt[(size_t) left].load(), setAt[linkSlot].load());
    return setAt[(size_t) right].load() > leftAt ? right : left;
}

std::array<int, 2> EchoLink::getDrivingSides() const noexcept
{
    return { indices[(size_t) drivingSide (freeLeftSlot, freeRightSlot)],
             indices[(size_t) drivingSide (syncLeftSlot, syncRightSlot)] };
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

    awaitCopy();
    applyHeld();
}

void EchoLink::awaitCopy() noexcept
{
    if (! applying.test_and_set (std::memory_order_acquire))
        return;

    if (const auto* s = seams.load(); s != nullptr && s->copyAwaited)
        s->copyAwaited();

    // A copy in progress elsewhere takes a few parameter sets at most.
    while (applying.test_and_set (std::memory_order_acquire))
        std::this_thread::yield();
}

void EchoLink::applyHeld()
{
    applyingOnThisThread = true;
    const OwnParameterChange own;

    // Before any pending flag is read: a discard from here on cancels what this copy read.
    const auto discardsSeen = discards.load();
    const bool linkChanged = pending[linkSlot].exchange (false);
    copyPair (freeLeftSlot, freeRightSlot, linkChanged, discardsSeen);
    copyPair (syncLeftSlot, syncRightSlot, linkChanged, discardsSeen);

    applyingOnThisThread = false;
    applying.clear (std::memory_order_release);
}

void EchoLink::discardChanges() noexcept
{
    const std::lock_guard<std::mutex> hold (copyLock);
    ++discards;

    for (auto& p : pending)
        p.store (false);

    for (auto& when : setAt)
        when.store (0);
}

void EchoLink::linkValues (float* values, int numValues) const noexcept
{
    const auto at = [values, numValues] (int index) -> float* { return index >= 0 && index < numValues ? values + index : nullptr; };
    const auto* link = at (indices[linkSlot]);

    if (link == nullptr || *link <= 0.5f)
        return;

    const bool linkChanged = pending[linkSlot].load();

    for (const auto [left, right] : { std::pair { freeLeftSlot, freeRightSlot }, std::pair { syncLeftSlot, syncRightSlot } })
    {
        if (! linkChanged && ! pending[(size_t) left].load() && ! pending[(size_t) right].load())
            continue;

        const auto from = drivingSide (left, right);
        auto* source = at (indices[(size_t) from]);
        auto* target = at (indices[(size_t) (from == left ? right : left)]);

        if (source != nullptr && target != nullptr)
            *target = *source;
    }
}

void EchoLink::copyPair (Slot left, Slot right, bool linkChanged, std::uint64_t discardsSeen)
{
    auto* link = parameters[linkSlot];
    auto* l = parameters[(size_t) left];
    auto* r = parameters[(size_t) right];
    const bool leftChanged = pending[(size_t) left].exchange (false);
    const bool rightChanged = pending[(size_t) right].exchange (false);

    if (link == nullptr || l == nullptr || r == nullptr || link->getValue() <= 0.5f)
        return;

    if (! leftChanged && ! rightChanged && ! linkChanged)
        return;

    auto* from = parameters[(size_t) drivingSide (left, right)];
    auto* to = from == l ? r : l;
    const auto value = from->getValue();

    if (const auto* s = seams.load(); s != nullptr && s->midCopy)
        s->midCopy();

    {
        // A load's values, set since this copy began, stand: nothing waits for a copy (it tells
        // listeners, which may call the host), so a copy gives way instead.
        const std::lock_guard<std::mutex> hold (copyLock);

        if (discards.load() != discardsSeen || to->getValue() == value)
            return;

        to->setValue (value);
    }

    // As setValueNotifyingHost tells them, with the value the parameter holds by now.
    to->sendValueChangedMessageToListeners (to->getValue());
}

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
            // (see discardPending); a value set on another thread after it is set last.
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
    // Nor while a load on this thread holds copies off (a listener of its values saving).
    if (applyingOnThisThread || heldOffBy.load() == std::this_thread::get_id())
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

    const bool linkChanged = pending[linkSlot].exchange (false);
    copyPair (freeLeftSlot, freeRightSlot, linkChanged);
    copyPair (syncLeftSlot, syncRightSlot, linkChanged);

    applyingOnThisThread = false;
    applying.clear (std::memory_order_release);
}

void EchoLink::holdOffCopies() noexcept
{
    // On a thread making a copy itself (a listener of the copy started the load) the copy holds
    // the flag until it ends.
    if (applyingOnThisThread)
        return;

    awaitCopy();
    heldOffBy.store (std::this_thread::get_id());
    heldOff.store (true);
}

void EchoLink::discardHeld() noexcept
{
    for (auto& p : pending)
        p.store (false);

    for (auto& when : setAt)
        when.store (0);

    if (heldOff.exchange (false))
    {
        heldOffBy.store ({});
        applying.clear (std::memory_order_release);
    }
}

void EchoLink::discardPending() noexcept
{
    // A copy under way on another thread ends first; none that starts afterwards has read the
    // driving side before the load. (On a thread making a copy itself, where a listener of the
    // copy starts the load, there is nothing to wait for.)
    const bool waits = ! applyingOnThisThread;

    if (waits)
        awaitCopy();

    for (auto& p : pending)
        p.store (false);

    for (auto& when : setAt)
        when.store (0);

    if (waits)
        applying.clear (std::memory_order_release);
}

void EchoLink::copyPair (Slot left, Slot right, bool linkChanged)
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

    if (to->getValue() != value)
        to->setValueNotifyingHost (value);
}

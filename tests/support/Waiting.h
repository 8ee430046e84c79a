#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// How a test waits for something it needs (a window shown, a timer ticked, a file written, a
// thread at work): it polls for that condition and goes on the moment it holds, giving up only
// after one long deadline. A machine many times slower than a developer's still gets there,
// and the deadline costs time only when something is slow or broken.
namespace waiting
{
// A minute.
constexpr int patientMs = 60000;

// The moment a wait gives up.
class Deadline
{
public:
    explicit Deadline (int limitMs = patientMs) : end (juce::Time::getMillisecondCounterHiRes() + limitMs) {}

    bool passed() const { return juce::Time::getMillisecondCounterHiRes() >= end; }
    int remainingMs() const { return juce::jmax (0, (int) (end - juce::Time::getMillisecondCounterHiRes())); }

private:
    double end;
};

// Checks the condition, pausing between checks, until it holds or the limit passes; the
// condition has the last word.
template <typename Condition, typename Pause>
bool pollUntil (Condition&& condition, Pause&& pause, int limitMs)
{
    const Deadline deadline (limitMs);

    while (! condition())
    {
        if (deadline.passed())
            return condition();

        pause();
    }

    return true;
}

// Runs the message loop between checks (this must be the message thread).
template <typename Condition>
bool pumpUntil (Condition&& condition, int limitMs = patientMs)
{
    return pollUntil (condition, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }, limitMs);
}

// Runs the message loop until what was posted to it before this call has been delivered, and
// what that posted in turn: a marker posted now comes after them (the loop delivers in order),
// and a second one after whatever the first round posted. False if the limit passed first.
// This must be the message thread.
inline bool pumpPosted (int limitMs = patientMs)
{
    const Deadline deadline (limitMs);

    for (int round = 0; round < 2; ++round)
    {
        // Shared, so that a marker delivered after the limit finds its flag still there.
        const auto delivered = std::make_shared<std::atomic<bool>> (false);

        if (! juce::MessageManager::callAsync ([delivered] { *delivered = true; })
            || ! pumpUntil ([&delivered] { return delivered->load(); }, deadline.remainingMs()))
            return false;
    }

    return true;
}

// The same on a thread without a message loop.
template <typename Condition>
bool waitUntil (Condition&& condition, int limitMs = patientMs)
{
    return pollUntil (condition, [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); }, limitMs);
}
} // namespace waiting

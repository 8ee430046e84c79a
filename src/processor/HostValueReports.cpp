#include "HostValueReports.h"
#include "AudioThreadRole.h"
#include "ClientParameterId.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// How long after a program change a value the host queued before it may still arrive.
constexpr double tellBackMs = 500.0;

// How long a restore counts as possibly under way in the client when its thread is not seen
// again: the client leaves it a few instructions after ours returns, unless that thread is held.
constexpr double restoreProofMs = 1000.0;

// Set while this thread tells the host a value back: a host that answers with the value again
// must not start another round.
thread_local bool tellingHostNow = false;

bool sameValue (float a, float b) noexcept { return std::abs (a - b) <= 1.0e-6f; }
} // namespace

HostValueReports::HostValueReports (Report report, Clock c)
    : reportAgain (std::move (report)),
      clock (c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

HostValueReports::~HostValueReports()
{
    setComponentHandler (nullptr);
}

void HostValueReports::setComponentHandler (Steinberg::FUnknown* newHandler)
{
    Steinberg::Vst::IComponentHandler* found = nullptr;

    if (newHandler != nullptr && newHandler->queryInterface (Steinberg::Vst::IComponentHandler::iid, (void**) &found) != Steinberg::kResultOk)
        found = nullptr;

    const std::lock_guard<std::mutex> hold (handlerLock);

    if (handler != nullptr)
        handler->release();

    handler = found;
}

Steinberg::Vst::IComponentHandler* HostValueReports::acquireHandler()
{
    const std::lock_guard<std::mutex> hold (handlerLock);

    if (handler != nullptr)
        handler->addRef();

    return handler;
}

//==============================================================================
HostValueReports::LoadScope::LoadScope (HostValueReports& r, Kind k) noexcept : reports (r), kind (k)
{
    ++reports.loadsUnderWay;
    ++reports.loadsBegun;
}

HostValueReports::LoadScope::~LoadScope()
{
    if (kind == Kind::restore)
    {
        // Before the count drops, so that no block can count in between.
        reports.restoreThread.store (juce::Thread::getCurrentThreadId());
        reports.restoreEndedMs.store (reports.now());
        reports.restoreAwaitingProof.store (++reports.restoresEnded);
    }

    --reports.loadsUnderWay;
}

void HostValueReports::hostCalled() noexcept
{
    auto ticket = restoreAwaitingProof.load();

    // Only the restore this thread ran: one that ends on another thread meanwhile stores its
    // own ticket, and keeps waiting.
    if (ticket != 0 && restoreThread.load() == juce::Thread::getCurrentThreadId())
        restoreAwaitingProof.compare_exchange_strong (ticket, 0);
}

bool HostValueReports::restoreMayBeUnderWay() const
{
    return restoreAwaitingProof.load() != 0 && now() - restoreEndedMs.load() < restoreProofMs;
}

//==============================================================================
void HostValueReports::valuesComing (bool offMessageThread) noexcept
{
    if (! offMessageThread)
        return;

    auto current = state.load();

    while (! state.compare_exchange_weak (current, (current | watchingBit) + oneLoad))
    {
    }
}

bool HostValueReports::presetLoaded (const juce::Array<juce::AudioProcessorParameter*>& parameters, bool offMessageThread,
                                     bool hostAsked, const std::function<bool (int)>& setByLoad, bool mayCallHost,
                                     bool* toldEveryValue)
{
    if (toldEveryValue != nullptr)
        *toldEveryValue = false;

    // Off the message thread the host is told every value below, also those the load left as
    // they were (a switch the host set between its steps shows the value the plug-in took);
    // on it, the client told the host each value the load set. A value is told back only on a
    // thread where the host may be called.
    const bool programAsked = hostAsked;
    hostAsked = hostAsked && mayCallHost;

    if (hostAsked)
    {
        for (int i = 0; i < juce::jmin (parameters.size(), kNumParameters); ++i)
        {
            toldValue[(size_t) i].store (parameters.getUnchecked (i)->getValue());
            mayTellBack[(size_t) i].store (offMessageThread || setByLoad (i));
        }

        hostThread.store (juce::Thread::getCurrentThreadId());
        tellBackUntilMs.store (now() + tellBackMs);
    }

    // On the message thread JUCE's client has told the host every value (and what an earlier
    // load off it left with the client is reported again, as every change during a watch is).
    const auto adds = (offMessageThread ? watchingBit : 0) | (hostAsked ? tellingBackBit : 0);
    auto current = state.load();

    while (! state.compare_exchange_weak (current, (current | adds) + oneLoad))
    {
    }

    if (! offMessageThread)
        return hostAsked;

    // The client keeps the values for the output of the next process call, which the watch
    // keeps up to date.
    if (! mayCallHost)
        return programAsked;

    auto* host = acquireHandler();

    if (host == nullptr)
        return false;

    for (auto* parameter : parameters)
        if (parameter != nullptr)
            host->performEdit (clientParameterId (*parameter), (Steinberg::Vst::ParamValue) parameter->getValue());

    host->release();

    if (toldEveryValue != nullptr)
        *toldEveryValue = true;

    return true;
}

void HostValueReports::parameterChanged (const juce::AudioProcessorParameter& parameter, int index, float value,
                                         bool byLoad, bool ownChange)
{
    hostCalled();

    if (index < 0 || index >= kNumParameters)
        return;

    const auto running = state.load();

    if ((running & watchingBit) != 0)
        changed[(size_t) index].store (true);

    // A value the host handed over on the thread it asked from (never the audio thread), that is
    // not what the load told it; once per parameter and load, as the host's queue holds one value
    // a parameter.
    if ((running & tellingBackBit) == 0 || byLoad || ownChange || tellingHostNow || gestures[(size_t) index].load() > 0
        || AudioThreadRole::runsProcessCalls()
        || hostThread.load() != juce::Thread::getCurrentThreadId() || sameValue (value, toldValue[(size_t) index].load())
        || ! mayTellBack[(size_t) index].load() || now() >= tellBackUntilMs.load()
        || ! mayTellBack[(size_t) index].exchange (false))
        return;

    if (auto* host = acquireHandler())
    {
        const juce::ScopedValueSetter<bool> telling (tellingHostNow, true);
        host->performEdit (clientParameterId (parameter), (Steinberg::Vst::ParamValue) value);
        host->release();
    }
}

void HostValueReports::gestureChanged (int index, bool starting) noexcept
{
    if (index < 0 || index >= kNumParameters)
        return;

    auto& open = gestures[(size_t) index];

    if (starting)
        ++open;
    else if (open.fetch_sub (1) <= 0)
        ++open; // an end without a start leaves none open
}

//==============================================================================
void HostValueReports::blockStarting (int numSamples) noexcept
{
    hostCalled(); // a host may run blocks on the thread it restored from
    loadsBegunAtStart = loadsBegun.load();
    blockHasSamples = numSamples > 0;
    blockStartedClear = loadsUnderWay.load() == 0
                     && ((state.load() & (watchingBit | tellingBackBit)) == 0 || ! restoreMayBeUnderWay());
}

void HostValueReports::blockDone (const juce::Array<juce::AudioProcessorParameter*>& parameters) noexcept
{
    auto running = state.load();

    if ((running & (watchingBit | tellingBackBit)) == 0)
        return;

    // A load or restore under way at any time during the call may still replace values, or mark
    // them for the calls after it. A call without samples neither counts nor breaks the count.
    if (! (blockStartedClear && loadsUnderWay.load() == 0 && loadsBegun.load() == loadsBegunAtStart))
        clearBlocks = 0;
    else if (blockHasSamples)
        ++clearBlocks;

    // Decided in one step against the loads: a load that came in since `running` was read keeps
    // the watch open.
    const bool ending = clearBlocks >= 2 && state.compare_exchange_strong (running, running & ~(watchingBit | tellingBackBit));

    if (ending)
        clearBlocks = 0;

    if ((running & watchingBit) == 0)
        return;

    // From the audio thread the client keeps what it is told for this process call's output:
    // the values now set replace those a load left there.
    for (int i = 0; i < juce::jmin (parameters.size(), kNumParameters); ++i)
        if (ending ? changed[(size_t) i].exchange (false) : changed[(size_t) i].load())
            if (auto* parameter = parameters.getUnchecked (i))
                reportAgain (i, parameter->getValue());
}

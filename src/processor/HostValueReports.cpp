#include "HostValueReports.h"

#include "engine/ParameterRepeat.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// The ID JUCE's VST3 client (7.0.5) gives a parameter with its default settings: the hash of the
// parameter's ID, with the top bit clear (for Studio One).
Steinberg::Vst::ParamID clientParameterId (const juce::AudioProcessorParameter& parameter)
{
    auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    const auto id = withId != nullptr ? withId->paramID : juce::String (parameter.getParameterIndex());
    return static_cast<Steinberg::Vst::ParamID> (id.hashCode()) & 0x7fffffffu;
}

// Set while this thread tells the host a value back: a host that answers with the value again
// must not start another round.
thread_local bool tellingHostNow = false;
} // namespace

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

bool HostValueReports::presetLoaded (const juce::Array<juce::AudioProcessorParameter*>& parameters, bool offMessageThread,
                                     bool hostAsked)
{
    if (hostAsked)
    {
        hostThread.store (juce::Thread::getCurrentThreadId());
        tellingBack.store (true);
    }

    // On the message thread JUCE's client has told the host every value (and what an earlier
    // load off it left with the client is reported again, as every change during a watch is).
    if (! offMessageThread)
        return hostAsked;

    watching.store (true);
    auto* host = acquireHandler();

    if (host == nullptr)
        return false;

    for (auto* parameter : parameters)
        host->performEdit (clientParameterId (*parameter), (Steinberg::Vst::ParamValue) parameter->getValue());

    host->release();
    return true;
}

void HostValueReports::parameterChanged (const juce::AudioProcessorParameter& parameter, int index, float value,
                                         bool byLoad)
{
    if (index >= 0 && index < kNumParameters && watching.load (std::memory_order_relaxed))
        changed[(size_t) index].store (true);

    // Never on the audio thread, which the host does not ask from.
    if (byLoad || ! tellingBack.load (std::memory_order_relaxed) || hostThread.load() != juce::Thread::getCurrentThreadId()
        || tellingHostNow)
        return;

    if (auto* host = acquireHandler())
    {
        const juce::ScopedValueSetter<bool> telling (tellingHostNow, true);
        host->performEdit (clientParameterId (parameter), (Steinberg::Vst::ParamValue) value);
        host->release();
    }
}

void HostValueReports::blockStarting() noexcept
{
    loadsBegunAtStart = loadsBegun.load();
    blockStartedClear = loadsUnderWay.load() == 0;
}

void HostValueReports::blockDone (const juce::Array<juce::AudioProcessorParameter*>& parameters) noexcept
{
    const bool watched = watching.load (std::memory_order_relaxed);

    if (! watched && ! tellingBack.load (std::memory_order_relaxed))
        return;

    // A load or restore under way at any time during the block may still replace values, or
    // mark them for the blocks after it.
    const bool ranClear = blockStartedClear && loadsUnderWay.load() == 0 && loadsBegun.load() == loadsBegunAtStart;
    clearBlocks = ranClear ? clearBlocks + 1 : 0;
    const bool ending = clearBlocks >= 2;

    if (watched)
    {
        // From the audio thread the client keeps what it is told for this process call's
        // output: the values now set replace those a load left there.
        const ParameterRepeat repeat;

        for (int i = 0; i < juce::jmin (parameters.size(), kNumParameters); ++i)
            if (ending ? changed[(size_t) i].exchange (false) : changed[(size_t) i].load())
                if (auto* parameter = parameters.getUnchecked (i))
                    parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }

    if (ending)
    {
        clearBlocks = 0;
        watching.store (false);
        tellingBack.store (false);
    }
}

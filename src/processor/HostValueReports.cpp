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

bool HostValueReports::presetLoaded (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    watching.store (true);
    Steinberg::Vst::IComponentHandler* host = nullptr;
    {
        // A reference of our own, so that the host is not called with the lock held.
        const std::lock_guard<std::mutex> hold (handlerLock);

        if (handler == nullptr)
            return false;

        host = handler;
        host->addRef();
    }

    for (auto* parameter : parameters)
        host->performEdit (clientParameterId (*parameter), (Steinberg::Vst::ParamValue) parameter->getValue());

    host->release();
    return true;
}

void HostValueReports::valuesReplaced() noexcept
{
    if (watching.load())
        markAll();
}

void HostValueReports::parameterChanged (int index) noexcept
{
    if (index >= 0 && index < kNumParameters && watching.load())
        changed[(size_t) index].store (true);
}

void HostValueReports::markAll() noexcept
{
    for (auto& flag : changed)
        flag.store (true);
}

void HostValueReports::blockDone (const juce::Array<juce::AudioProcessorParameter*>& parameters) noexcept
{
    if (! watching.load (std::memory_order_relaxed) || ! watching.exchange (false))
        return;

    // From the audio thread the client keeps what it is told for this block's output: the values
    // now set replace those the load left there.
    const ParameterRepeat repeat;

    for (int i = 0; i < juce::jmin (parameters.size(), kNumParameters); ++i)
        if (changed[(size_t) i].exchange (false))
            if (auto* parameter = parameters.getUnchecked (i))
                parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

#include "ControllerSync.h"
#include "ClientParameterId.h"
#include "HostValueReports.h"
#include "ProcessorListenerCalls.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// What a pending job shares with the processor, kept alive by the job.
struct ControllerSync::Shared
{
    std::mutex lock;
    ControllerSync* owner = nullptr; // under the lock; none once detached
    std::atomic<bool> posted { false }, untold { false }, notice { false };
};

ControllerSync::ControllerSync (juce::AudioProcessor& p, const juce::AudioProcessorListener& own, HostValueReports& r)
    : processor (p), ownListener (own), reports (r), shared (std::make_shared<Shared>())
{
    shared->owner = this;
}

ControllerSync::~ControllerSync()
{
    detach();
}

void ControllerSync::detach()
{
    const std::lock_guard<std::mutex> hold (shared->lock);
    shared->owner = nullptr;
}

std::unique_lock<std::mutex> ControllerSync::holdListeners()
{
    return std::unique_lock<std::mutex> (shared->lock);
}

void ControllerSync::loadedOffMessageThread (bool toldHost, bool notice)
{
    // Noted before the job is asked for: a job already pending reads them when it runs.
    if (! toldHost)
        shared->untold.store (true);

    if (notice)
        shared->notice.store (true);

    if (shared->posted.exchange (true))
        return;

    const bool posting = juce::MessageManager::callAsync ([state = shared]
    {
        // Cleared first: a load that ends from here on asks for a job of its own.
        state->posted.store (false);
        const std::lock_guard<std::mutex> hold (state->lock);

        if (state->owner != nullptr)
            state->owner->bringUpToDate (state->untold.exchange (false), state->notice.exchange (false));
    });

    if (! posting)
        shared->posted.store (false);
}

void ControllerSync::bringUpToDate (bool untold, bool notice)
{
    // JUCE's client is the processor's listener that is an edit controller; outside a VST3 host
    // there is none.
    juce::AudioProcessorListener* client = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

    for (auto* listener : ProcessorListenerCalls::listenersOf (processor))
        if (listener != &ownListener)
            if ((controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener)) != nullptr)
            {
                client = listener;
                break;
            }

    if (client == nullptr)
        return;

    const auto& parameters = processor.getParameters();

    if (reports.hasComponentHandler())
    {
        for (auto* parameter : parameters)
        {
            const auto id = clientParameterId (*parameter);
            const auto value = parameter->getValue();

            if ((float) controller->getParamNormalized (id) != value)
                controller->setParamNormalized (id, value);
        }

        if (untold)
            reports.askHostToReadValues();
    }
    else
    {
        for (auto* parameter : parameters)
            client->audioProcessorParameterChanged (&processor, parameter->getParameterIndex(), parameter->getValue());
    }

    if (notice)
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

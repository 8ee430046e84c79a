#include "ControllerSync.h"
#include "AudioThreadRole.h"
#include "ClientParameterId.h"
#include "HostValueReports.h"
#include "ProcessorListenerCalls.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter",
                                     "-Woverloaded-virtual", "-Wsign-conversion", "-Wextra")
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/vsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// How many times the job sets one object while the host's values keep moving the processor's:
// a value the processor takes after the last has posted a job of its own.
constexpr int settingsPerObject = 3;

Steinberg::Vst::Parameter* programParameterOf (Steinberg::Vst::EditController& controller)
{
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info;

        if (controller.getParameterInfo (i, info) == Steinberg::kResultOk
            && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
            return controller.getParameterObject (info.id);
    }

    return nullptr;
}

// JUCE's own setter of a controller's parameter object passes the value on to the processor and
// its program parameter loads the program: the SDK's sets the value alone.
void setQuietly (Steinberg::Vst::Parameter& object, Steinberg::Vst::ParamValue value)
{
    object.Steinberg::Vst::Parameter::setNormalized (value);
}
} // namespace

// What a pending job shares with the processor, kept alive by the job.
struct ControllerSync::Shared
{
    std::mutex lock;
    ControllerSync* owner = nullptr; // under the lock; none once detached
    std::atomic<bool> posted { false }, notice { false };
    std::atomic<int> program { 0 }; // for the notice
};

ControllerSync::ControllerSync (juce::AudioProcessor& p, const juce::AudioProcessorListener& own, HostValueReports& r)
    : processor (p), ownListener (own), reports (r), shared (std::make_shared<Shared>())
{
    shared->owner = this;

    // Past the processor's own addListener, which holds this object's lock.
    const auto hold = holdListeners();
    processor.juce::AudioProcessor::addListener (this);
}

ControllerSync::~ControllerSync()
{
    detach();
    const auto hold = holdListeners();
    processor.juce::AudioProcessor::removeListener (this);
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

void ControllerSync::loadedOnHostThread (bool toldHost, bool notice)
{
    // The program is read before the lock: asking for it may wait for the preset store.
    const int program = notice ? processor.getCurrentProgram() : 0;
    Steinberg::Vst::IComponentHandler* handler = nullptr;

    {
        const std::lock_guard<std::mutex> hold (shared->lock);

        if (shared->owner == nullptr)
            return;

        handler = bringUpToDate (true, ! toldHost || notice, notice, program);
    }

    // The load is whole and the controller holds it: asked here, on the host's thread, inside the
    // host's call, with no lock of ours held (the host may close the plug-in before it answers).
    if (handler != nullptr)
    {
        handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
        handler->release();
    }
}

void ControllerSync::loadedOffHostThreads (bool notice)
{
    // Noted before the job is asked for: a job already pending reads it when it runs. The program
    // is read here, where the load ran: asking for it may wait for the preset store, which the job
    // must not under its lock.
    if (notice)
    {
        shared->program.store (processor.getCurrentProgram());
        shared->notice.store (true);
    }

    post (shared);
}

void ControllerSync::post (const std::shared_ptr<Shared>& state)
{
    if (state->posted.exchange (true))
        return;

    if (! juce::MessageManager::callAsync ([state] { run (*state); }))
        state->posted.store (false);
}

void ControllerSync::run (Shared& state)
{
    // Cleared first: a load that ends from here on asks for a job of its own.
    state.posted.store (false);
    const std::lock_guard<std::mutex> hold (state.lock);

    if (state.owner == nullptr)
        return;

    // On the message thread, which may be JUCE's own: the host is called from its own threads
    // only, so never here.
    const bool notice = state.notice.exchange (false);
    state.owner->bringUpToDate (false, false, notice, state.program.load());
}

Steinberg::Vst::EditController* ControllerSync::findClient() const
{
    // JUCE's client is the processor's listener that is an edit controller, an SDK EditController;
    // outside a VST3 host there is none.
    for (auto* listener : ProcessorListenerCalls::listenersOf (processor))
        if (listener != &ownListener && listener != this)
            if (auto* controller = dynamic_cast<Steinberg::Vst::IEditController*> (listener))
                return static_cast<Steinberg::Vst::EditController*> (controller);

    return nullptr;
}

Steinberg::Vst::IComponentHandler* ControllerSync::bringUpToDate (bool onHostThread, bool askToRead, bool notice, int program)
{
    auto* controller = findClient();

    if (controller == nullptr)
        return nullptr;

    const auto* seam = seams.load();
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < juce::jmin (parameters.size(), kNumParameters); ++i)
    {
        auto* parameter = parameters.getUnchecked (i);
        auto* object = controller->getParameterObject (clientParameterId (*parameter));

        if (object == nullptr || (float) object->getNormalized() == parameter->getValue())
            continue;

        for (int settings = 0; settings < settingsPerObject; ++settings)
        {
            // Watched before the value is read: one the processor takes from here on posts a job.
            watched[(size_t) i].store (true);
            const auto value = parameter->getValue();

            if (seam != nullptr && seam->beforeControllerSet)
                seam->beforeControllerSet (i);

            setQuietly (*object, value);

            if (parameter->getValue() == value)
                break;
        }
    }

    if (notice)
        if (auto* object = programParameterOf (*controller); object != nullptr && object->getInfo().stepCount > 0)
            setQuietly (*object, juce::jlimit (0.0, 1.0, (double) program / (double) object->getInfo().stepCount));

    if (! onHostThread || ! askToRead)
        return nullptr;

    // The handler the processor was given, else the one the controller holds now.
    auto* handler = reports.acquireHandler();

    if (handler == nullptr && (handler = controller->getComponentHandler()) != nullptr)
        handler->addRef();

    return handler;
}

void ControllerSync::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // The first value a parameter takes after a catch-up set its object may be the second step of
    // a host's set that the catch-up's setting came between: a job sets the object to it. An audio
    // thread must not post, nor take the lock JUCE's test of the message thread takes: it is asked
    // first, lock-free. On the message thread no job runs meanwhile.
    if (index < 0 || index >= kNumParameters || ! watched[(size_t) index].load() || AudioThreadRole::isAudioThread()
        || AudioThreadRole::isMessageThread())
        return;

    if (watched[(size_t) index].exchange (false))
        post (shared);
}

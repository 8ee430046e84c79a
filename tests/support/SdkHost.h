#pragma once

#include "support/DirectProcessCalls.h"
#include "support/StaticComObject.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The built bundle hosted through its VST3 interfaces alone, as a host built on the VST3 SDK
// hosts it, with nothing of JUCE's host in between: the factory's component and edit controller,
// initialised and connected directly, and a component handler set before or after connecting
// them (JUCE's client hands the processor the handler only when it is set first). The host keeps
// its own view of every parameter, as a host's parameter list does: read from the controller at
// the start, then changed by each performEdit, and read from the controller again at each
// "values changed" restart. Process calls run on a thread of their own; the output parameter
// changes they hand back are applied to the controller (on this thread) or dropped. The handler
// notes each call that comes from a thread the host made no call of the plug-in's on but process
// calls (the VST3 SDK has the plug-in call the host only on the threads the host calls it from).
class SdkHost
{
public:
    enum class HandlerSet { beforeConnecting, afterConnecting };

    explicit SdkHost (HandlerSet order)
    {
        markHostThread();
        const auto bundle = juce::File (ORVANE_TEST_BUNDLE);
        const auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");

        if (! library.open (binary.getFullPathName()))
        {
            error = "cannot open " + binary.getFullPathName();
            return;
        }

        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (library.getFunction ("ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! (entered = entry (library.getNativeHandle())))
        {
            error = "no VST3 entry points";
            return;
        }

        factory = getFactory();

        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;

            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, (void**) &component);
        }

        Steinberg::TUID controllerId {};

        if (component == nullptr || component->initialize (&application) != Steinberg::kResultOk
            || component->getControllerClassId (controllerId) != Steinberg::kResultOk
            || factory->createInstance (controllerId, Steinberg::Vst::IEditController::iid, (void**) &controller) != Steinberg::kResultOk
            || controller == nullptr || controller->initialize (&application) != Steinberg::kResultOk)
        {
            error = "cannot make the component and its controller";
            return;
        }

        if (order == HandlerSet::beforeConnecting)
            controller->setComponentHandler (&handler);

        component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, (void**) &controllerPoint);

        if (componentPoint == nullptr || controllerPoint == nullptr)
        {
            error = "no connection points";
            return;
        }

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        componentConnected = controllerConnected = true;

        if (order == HandlerSet::afterConnecting)
            controller->setComponentHandler (&handler);

        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info;

            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
            {
                programId = info.id;
                programSteps = info.stepCount;
            }
        }

        for (int i = 0; i < kNumParameters; ++i)
            ids.push_back (DirectProcessCalls::idOf (i));

        handler.view = controllerValues();
        handler.view[programId] = controller->getParamNormalized (programId);
        calls = std::make_unique<DirectProcessCalls> (component);
    }

    ~SdkHost()
    {
        calls.reset();
        stopProcessing();
        disconnectComponent();
        disconnectController();

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        terminateController();

        if (controller != nullptr)
            controller->release();

        terminateComponent();

        if (component != nullptr)
            component->release();

        if (factory != nullptr)
            factory->release();

        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit")))
                exit();
    }

    bool isValid() const { return error.isEmpty(); }

    // Prepares the plug-in for real-time blocks of 256 samples at 48 kHz and starts processing.
    void startProcessing()
    {
        markHostThread();
        auto* processor = audioProcessor();

        if (processor == nullptr)
            return;

        Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 256, 48000.0 };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        processor->release();
        processing = true;
    }

    // The host closing the plug-in, on the calling thread, before it releases the parts: the
    // controller disconnected from the component, its handler cleared and terminated; with
    // `wholeInstance` processing stopped and the component terminated as well. The component is
    // disconnected only when the host goes: JUCE's component takes its message thread's lock for
    // that, as for its release. A step already taken is not taken again, here or when the host
    // goes.
    void close (bool wholeInstance)
    {
        markHostThread();

        if (wholeInstance)
            stopProcessing();

        disconnectController();
        terminateController();

        if (wholeInstance)
            terminateComponent();
    }

    // Blocks of silence, each handing its output parameter changes to the controller when
    // `applyOutputs`, as the host's own thread would.
    void processBlocks (int blocks, bool applyOutputs)
    {
        markHostThread();

        for (int b = 0; b < blocks; ++b)
        {
            calls->process (256);

            if (applyOutputs)
                for (const auto& [index, value] : calls->reportedByLastCall())
                {
                    controller->setParamNormalized (ids[(size_t) index], value);
                    handler.setShown (ids[(size_t) index], value);
                }
        }
    }

    // A program asked as a host's audio thread asks for one: a thread that runs a block, then
    // sets the program parameter before its next (the plug-in loads it on its loading thread).
    void askOnAnAudioThread (int program)
    {
        std::thread audio ([this, program]
        {
            markHostThread();
            calls->processOnCallingThread = true;
            calls->process (256);
            controller->setParamNormalized (programId, programValue (program));
            calls->processOnCallingThread = false;
        });
        audio.join();
    }

    // The program's index of the program parameter with that name, or -1.
    int programNamed (const juce::String& name)
    {
        for (int i = 0; i <= programSteps; ++i)
        {
            Steinberg::Vst::String128 text {};

            if (controller->getParamStringByValue (programId, programValue (i), text) == Steinberg::kResultOk
                && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))) == name)
                return i;
        }

        return -1;
    }

    Steinberg::Vst::ParamValue programValue (int program) const
    {
        return programSteps > 0 ? (double) program / (double) programSteps : 0.0;
    }

    // A change the user makes in the host's parameter list, on this thread: the controller takes
    // it (JUCE's passes it on to the processor while the transport stands).
    void setByHost (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        markHostThread();
        controller->setParamNormalized (id, value);
        handler.setShown (id, value);
    }

    // The controller's value of every parameter of the table, by ID.
    std::map<Steinberg::Vst::ParamID, double> controllerValues() const
    {
        std::map<Steinberg::Vst::ParamID, double> values;

        for (const auto id : ids)
            values[id] = controller->getParamNormalized (id);

        return values;
    }

    // The component's state, as a host saving its session asks for it.
    juce::MemoryBlock componentState()
    {
        markHostThread();
        Steinberg::MemoryStream stream;
        component->getState (&stream);
        return { stream.getData(), (size_t) stream.getSize() };
    }

    // A saved state given back as a host reloading its session does: to the component, then to
    // the controller.
    void restoreState (const juce::MemoryBlock& state)
    {
        markHostThread();
        Steinberg::MemoryStream forComponent (const_cast<void*> (state.getData()), (Steinberg::TSize) state.getSize());
        component->setState (&forComponent);
        Steinberg::MemoryStream forController (const_cast<void*> (state.getData()), (Steinberg::TSize) state.getSize());
        controller->setComponentState (&forController);
    }

    // The host's component handler: what the host shows of each parameter and what it heard.
    struct Handler final : StaticComObject<Steinberg::Vst::IComponentHandler>
    {
        explicit Handler (SdkHost& h) : host (h) {}

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override
        {
            noteCaller();
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override
        {
            noteCaller();
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
        {
            noteCaller();
            onUiThread ([&]
            {
                const std::lock_guard<std::mutex> hold (lock);
                view[id] = value;
                ++edits[id];
            });

            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
        {
            noteCaller();

            if ((flags & Steinberg::Vst::kParamValuesChanged) == 0)
                return Steinberg::kResultOk;

            onUiThread ([&]
            {
                auto read = host.controllerValues();
                read[host.programId] = host.controller->getParamNormalized (host.programId);
                const std::lock_guard<std::mutex> hold (lock);

                for (const auto& [id, value] : read)
                    view[id] = value;

                readsAtRestart.push_back (std::move (read));
            });

            return Steinberg::kResultOk;
        }

        // How a host that keeps its model on its UI thread takes each call: it runs the call
        // there and returns once it ran. Unset, the call runs on the thread it came from. Set
        // while the plug-in makes no call.
        std::function<void (const std::function<void()>& call)> runOnUiThread;

        void setShown (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
        {
            const std::lock_guard<std::mutex> hold (lock);
            view[id] = value;
        }

        std::map<Steinberg::Vst::ParamID, double> shown()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return view;
        }

        std::map<Steinberg::Vst::ParamID, int> editCounts()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return edits;
        }

        // What the controller held at each "values changed" restart.
        std::vector<std::map<Steinberg::Vst::ParamID, double>> restarts()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return readsAtRestart;
        }

        // The threads each call came from, in order.
        std::vector<std::thread::id> callers()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return callingThreads;
        }

        // How many calls came from a thread the host never made a call of the plug-in's on but
        // process calls: the plug-in's own threads, or an audio thread.
        int callsFromOtherThreads()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return fromOtherThreads;
        }

        void noteCaller()
        {
            const std::lock_guard<std::mutex> hold (lock);
            callingThreads.push_back (std::this_thread::get_id());

            if (! isHostThread())
                ++fromOtherThreads;
        }

        void onUiThread (const std::function<void()>& call)
        {
            if (runOnUiThread)
                runOnUiThread (call);
            else
                call();
        }

        SdkHost& host;
        std::mutex lock;
        std::map<Steinberg::Vst::ParamID, double> view;
        std::map<Steinberg::Vst::ParamID, int> edits;
        std::vector<std::map<Steinberg::Vst::ParamID, double>> readsAtRestart;
        std::vector<std::thread::id> callingThreads;
        int fromOtherThreads = 0;
    };

    // Marks the calling thread as one the host calls the plug-in from (besides process calls).
    static void markHostThread() { isHostThread() = true; }

    static bool& isHostThread()
    {
        static thread_local bool host = false;
        return host;
    }

    juce::String error;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::ParamID programId = 0;
    Steinberg::int32 programSteps = 0;
    std::vector<Steinberg::Vst::ParamID> ids; // by table index
    Handler handler { *this };
    std::unique_ptr<DirectProcessCalls> calls;

private:
    // The host's application context: a name and nothing else.
    struct Application final : StaticComObject<Steinberg::Vst::IHostApplication>
    {

        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
        {
            const char16_t text[] = u"Orvane test host";
            std::memcpy (name, text, sizeof (text));
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kResultFalse;
        }
    };

    void stopProcessing()
    {
        if (! processing)
            return;

        if (auto* processor = audioProcessor())
        {
            processor->setProcessing (false);
            processor->release();
        }

        component->setActive (false);
        processing = false;
    }

    void disconnectController()
    {
        if (controllerPoint != nullptr && componentPoint != nullptr && controllerConnected)
            controllerPoint->disconnect (componentPoint);

        controllerConnected = false;
    }

    void disconnectComponent()
    {
        if (controllerPoint != nullptr && componentPoint != nullptr && componentConnected)
            componentPoint->disconnect (controllerPoint);

        componentConnected = false;
    }

    void terminateController()
    {
        if (controller == nullptr || controllerTerminated)
            return;

        controller->setComponentHandler (nullptr);
        controller->terminate();
        controllerTerminated = true;
    }

    void terminateComponent()
    {
        if (component == nullptr || componentTerminated)
            return;

        component->terminate();
        componentTerminated = true;
    }

    Steinberg::Vst::IAudioProcessor* audioProcessor() const
    {
        Steinberg::Vst::IAudioProcessor* processor = nullptr;

        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor);

        return processor;
    }

    juce::DynamicLibrary library;
    bool entered = false, processing = false, componentConnected = false, controllerConnected = false, controllerTerminated = false, componentTerminated = false;
    Application application;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
};

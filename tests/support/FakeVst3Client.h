#pragma once

#include "processor/ClientParameterId.h"
#include "support/StaticComObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter",
                                     "-Woverloaded-virtual", "-Wsign-conversion", "-Wextra")
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/vsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// JUCE's VST3 edit controller (7.0.5) as far as the plug-in's code meets it, for a processor run
// in the test's own process: an SDK edit controller that listens on the processor from when it
// is made until it is terminated (leaving the listeners first), with one parameter object per
// processor parameter under the client's ID and a program parameter. As JUCE's:
// - a value the host sets on a parameter object goes on to the processor's parameter while the
//   transport stands, from inside the set, after the object took it;
// - a change the processor's listeners hear on the message thread sets the object and tells the
//   host (performEdit); anywhere else the client would keep it for the next process call's
//   output, which no test here runs;
// - a notice of a program change, when the program parameter lags, sets it, tells the host and
//   asks it to read every value again.
// The test keeps it and never releases it.
class FakeVst3Client final : public Steinberg::Vst::EditController,
                             public juce::AudioProcessorListener
{
public:
    // JUCE's ID of its program parameter.
    static constexpr Steinberg::Vst::ParamID programId = 0x70727374;

    explicit FakeVst3Client (juce::AudioProcessor& p) : processor (&p)
    {
        for (auto* parameter : p.getParameters())
            parameters.addParameter (new Param (*this, *parameter));

        parameters.addParameter (new ProgramParameter (p));
        p.addListener (this);
    }

    ~FakeVst3Client() override { terminate(); }

    Steinberg::tresult PLUGIN_API terminate() override
    {
        if (auto* p = processor.exchange (nullptr))
            p->removeListener (this);

        return EditController::terminate();
    }

    // For a test: runs on the setting thread inside each value the host sets on a parameter
    // object, after the object took it and before the processor does (the ID given).
    std::function<void (Steinberg::Vst::ParamID)> betweenSteps;

    // A value the host hands over in a process call, as JUCE's client applies it on the audio
    // thread: the processor's parameter takes it with the client's own parameter-changed flag set,
    // so that the client keeps it to itself.
    static void setFromProcessCall (juce::AudioProcessorParameter& parameter, float value)
    {
        const juce::ScopedValueSetter<bool> inside (inParameterChangedCallback(), true);
        parameter.setValueNotifyingHost (value);
    }

    // Whether the host's transport runs (JUCE's client then passes no value on).
    std::atomic<bool> playing { false };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        auto* p = processor.load();

        if (inParameterChangedCallback() || p == nullptr || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;

        const auto id = clientParameterId (*p->getParameters()[index]);
        EditController::setParamNormalized (id, value);
        performEdit (id, value);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        auto* p = processor.load();

        if (! details.programChanged || p == nullptr)
            return;

        const auto program = p->getCurrentProgram();

        if (juce::roundToInt (normalizedParamToPlain (programId, getParamNormalized (programId))) == program)
            return;

        const auto value = plainParamToNormalized (programId, program);
        EditController::setParamNormalized (programId, value);
        performEdit (programId, value);

        if (auto* handler = getComponentHandler())
            handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override {}
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override {}

private:
    static bool& inParameterChangedCallback()
    {
        static thread_local bool inside = false;
        return inside;
    }

    struct Param final : Steinberg::Vst::Parameter
    {
        Param (FakeVst3Client& o, juce::AudioProcessorParameter& p) : owner (o), parameter (p)
        {
            info.id = clientParameterId (p);
            info.flags = Steinberg::Vst::ParameterInfo::kCanAutomate;
            info.defaultNormalizedValue = p.getDefaultValue();
            valueNormalized = p.getValue();
        }

        bool setNormalized (Steinberg::Vst::ParamValue v) override
        {
            v = juce::jlimit (0.0, 1.0, v);

            if (v == valueNormalized)
                return false;

            valueNormalized = v;

            if (owner.betweenSteps)
                owner.betweenSteps (info.id);

            if (! owner.playing.load() && parameter.getValue() != (float) v)
            {
                const juce::ScopedValueSetter<bool> inside (inParameterChangedCallback(), true);
                parameter.setValueNotifyingHost ((float) v);
            }

            changed();
            return true;
        }

        FakeVst3Client& owner;
        juce::AudioProcessorParameter& parameter;
    };

    struct ProgramParameter final : Steinberg::Vst::Parameter
    {
        explicit ProgramParameter (juce::AudioProcessor& p) : owner (p)
        {
            info.id = programId;
            info.stepCount = juce::jmax (1, p.getNumPrograms() - 1);
            info.flags = Steinberg::Vst::ParameterInfo::kIsProgramChange | Steinberg::Vst::ParameterInfo::kCanAutomate;
            valueNormalized = (double) p.getCurrentProgram() / (double) info.stepCount;
        }

        bool setNormalized (Steinberg::Vst::ParamValue v) override
        {
            const auto program = (int) toPlain (v);

            if (program != owner.getCurrentProgram())
                owner.setCurrentProgram (program);

            return Parameter::setNormalized (v);
        }

        Steinberg::Vst::ParamValue toPlain (Steinberg::Vst::ParamValue v) const override
        {
            return juce::jmin ((double) info.stepCount, std::floor (v * (info.stepCount + 1)));
        }

        Steinberg::Vst::ParamValue toNormalized (Steinberg::Vst::ParamValue plain) const override
        {
            return plain / info.stepCount;
        }

        juce::AudioProcessor& owner;
    };

    std::atomic<juce::AudioProcessor*> processor;
};

// The host around a FakeVst3Client: its component handler, set on the client before it was
// connected (JUCE then hands it to the processor too) or after, and what the host shows of each
// parameter: read from the controller at the start, changed by each performEdit and by each
// value the host sets, read from the controller again at each "values changed" restart.
class FakeVst3Host
{
public:
    enum class HandlerSet { beforeConnecting, afterConnecting };

    // `handOver`: how the processor is given the handler when the host set it first (JUCE's
    // client hands it over as it is connected), and takes it back (null) when the host goes.
    FakeVst3Host (FakeVst3Client& c, HandlerSet order, std::function<void (Steinberg::FUnknown*)> handOver)
        : client (c), handOverToProcessor (std::move (handOver))
    {
        if (order == HandlerSet::beforeConnecting)
            handOverToProcessor (&handler);

        client.setComponentHandler (&handler);

        for (Steinberg::int32 i = 0; i < client.getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info;

            if (client.getParameterInfo (i, info) == Steinberg::kResultOk)
                view[info.id] = client.getParamNormalized (info.id);
        }
    }

    // The handler goes with the host: nothing keeps it.
    ~FakeVst3Host()
    {
        client.setComponentHandler (nullptr);
        handOverToProcessor (nullptr);
    }

    // A value the user sets in the host's parameter list, on the calling thread.
    void setByHost (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        client.setParamNormalized (id, value);
        const std::lock_guard<std::mutex> hold (lock);
        view[id] = value;
    }

    double shown (Steinberg::Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> hold (lock);
        return view[id];
    }

    int edits()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return editCount;
    }

    int restarts()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return (int) readsAtRestart.size();
    }

    // What the controller held at each "values changed" restart.
    std::vector<std::map<Steinberg::Vst::ParamID, double>> restartReads()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return readsAtRestart;
    }

    // How many calls reached the handler on the message thread (the plug-in's own, here).
    int callsOnTheMessageThread()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return messageThreadCalls;
    }

    // Runs inside each performEdit and each "values changed" restart (before the host reads
    // the controller), on the thread the call came from. Set while the plug-in makes no call.
    std::function<void()> duringCall;

private:
    struct Handler final : StaticComObject<Steinberg::Vst::IComponentHandler>
    {
        explicit Handler (FakeVst3Host& h) : host (h) {}

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }

        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
        {
            noteCaller();

            if (host.duringCall)
                host.duringCall();

            const std::lock_guard<std::mutex> hold (host.lock);
            host.view[id] = value;
            ++host.editCount;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
        {
            noteCaller();

            if ((flags & Steinberg::Vst::kParamValuesChanged) == 0)
                return Steinberg::kResultOk;

            if (host.duringCall)
                host.duringCall();

            std::map<Steinberg::Vst::ParamID, double> read;

            for (Steinberg::int32 i = 0; i < host.client.getParameterCount(); ++i)
            {
                Steinberg::Vst::ParameterInfo info;

                if (host.client.getParameterInfo (i, info) == Steinberg::kResultOk)
                    read[info.id] = host.client.getParamNormalized (info.id);
            }

            const std::lock_guard<std::mutex> hold (host.lock);

            for (const auto& [id, value] : read)
                host.view[id] = value;

            host.readsAtRestart.push_back (std::move (read));
            return Steinberg::kResultOk;
        }

        void noteCaller()
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            {
                const std::lock_guard<std::mutex> hold (host.lock);
                ++host.messageThreadCalls;
            }
        }

        FakeVst3Host& host;
    };

    FakeVst3Client& client;
    const std::function<void (Steinberg::FUnknown*)> handOverToProcessor;
    Handler handler { *this };
    std::mutex lock;
    std::map<Steinberg::Vst::ParamID, double> view;
    std::vector<std::map<Steinberg::Vst::ParamID, double>> readsAtRestart;
    int editCount = 0, messageThreadCalls = 0;
};

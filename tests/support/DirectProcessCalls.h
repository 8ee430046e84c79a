#pragma once

#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Process calls made straight to a hosted instance's VST3 audio processor, as a host built on
// the VST3 SDK makes them: no parameter changes go in, and the output parameter changes the
// plug-in hands back are kept, in order. So what the plug-in tells the host after each call is
// seen as it is, with nothing of JUCE's host in between.
class DirectProcessCalls
{
public:
    explicit DirectProcessCalls (juce::AudioPluginInstance& instance)
    {
        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } find;

        instance.getExtensions (find);
        useComponent (find.component);
    }

    // Straight to a component a host of the test's own made.
    explicit DirectProcessCalls (Steinberg::Vst::IComponent* hostsComponent) { useComponent (hostsComponent); }

    ~DirectProcessCalls()
    {
        if (processor != nullptr)
            processor->release();
    }

    bool isValid() const noexcept { return processor != nullptr; }

    // Where process calls run: on a thread of their own by default, as a host's audio thread
    // (the plug-in goes on treating a thread that has processed samples as an audio thread);
    // set, on the calling thread, as a host that also asks for other things on its processing
    // thread.
    bool processOnCallingThread = false;

    // A block of silence on the modulator input and stereo buses; with no samples, a parameter
    // flush as the VST3 SDK's validator sends it (no samples, no buses), or with `buses` a call
    // without samples that still reaches the plug-in's processing. `changes` are handed in as
    // input parameter changes (by table index, normalised), one point each at the block's start.
    void process (int numSamples, bool buses = false, const std::map<int, float>& inputs = {})
    {
        if (processOnCallingThread)
        {
            processHere (numSamples, buses, inputs);
            return;
        }

        std::thread audio ([&] { processHere (numSamples, buses, inputs); });
        audio.join();
    }

    // Restores a component state (as IComponent::getState wrote it) straight through the
    // component, with nothing of JUCE's host around it (no controller synced after it).
    bool setState (const juce::MemoryBlock& componentState)
    {
        if (component == nullptr)
            return false;

        Steinberg::MemoryStream stream (const_cast<void*> (componentState.getData()), (Steinberg::TSize) componentState.getSize());
        return component->setState (&stream) == Steinberg::kResultOk;
    }

    // Asks the component for its state, as a host saving a project does, on the calling thread.
    bool getState()
    {
        if (component == nullptr)
            return false;

        Steinberg::MemoryStream stream;
        return component->getState (&stream) == Steinberg::kResultOk;
    }

    // The values the last call handed the host, by index.
    std::map<int, float> reportedByLastCall() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return lastCall;
    }

    // The last value the plug-in handed the host for each parameter of the table, by index.
    std::map<int, float> reported() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return lastReported;
    }

    // The ID the plug-in's VST3 client gives a parameter of the table.
    static Steinberg::Vst::ParamID idOf (int index)
    {
        return static_cast<Steinberg::Vst::ParamID> (juce::String (parameterTable()[(size_t) index].id).hashCode()) & 0x7fffffffu;
    }

private:
    void useComponent (Steinberg::Vst::IComponent* found)
    {
        component = found;

        if (found != nullptr)
            found->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor);

        for (int i = 0; i < kNumParameters; ++i)
            indexOfId[idOf (i)] = i;
    }

    void processHere (int numSamples, bool buses, const std::map<int, float>& inputs)
    {
        buses = buses || numSamples > 0;
        std::vector<float> samples ((size_t) juce::jmax (1, numSamples) * 4, 0.0f);
        float* in[] = { samples.data(), samples.data() + numSamples };
        float* out[] = { samples.data() + 2 * numSamples, samples.data() + 3 * numSamples };

        Steinberg::Vst::AudioBusBuffers input, output;
        input.numChannels = 2;
        input.channelBuffers32 = in;
        output.numChannels = 2;
        output.channelBuffers32 = out;

        Changes changes, inputChanges;

        for (const auto& [index, value] : inputs)
        {
            Steinberg::int32 queueIndex = 0, pointIndex = 0;

            if (auto* queue = inputChanges.addParameterData (idOf (index), queueIndex))
                queue->addPoint (0, value, pointIndex);
        }

        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = buses ? 1 : 0;
        data.numOutputs = buses ? 1 : 0;
        data.inputs = buses ? &input : nullptr;
        data.outputs = buses ? &output : nullptr;
        data.outputParameterChanges = &changes;
        data.inputParameterChanges = &inputChanges;
        processor->process (data);

        const std::lock_guard<std::mutex> hold (lock);
        lastCall.clear();

        for (auto& [id, value] : changes.points)
            if (const auto found = indexOfId.find (id); found != indexOfId.end())
                lastReported[found->second] = lastCall[found->second] = (float) value;
    }

    // Parameter changes: one queue per parameter, in and out.
    struct Changes final : Steinberg::Vst::IParameterChanges
    {
        struct Queue final : Steinberg::Vst::IParamValueQueue
        {
            Changes* owner = nullptr;
            Steinberg::Vst::ParamID id = 0;
            std::vector<Steinberg::Vst::ParamValue> values;

            Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
            Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
            Steinberg::uint32 PLUGIN_API release() override { return 1; }
            Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) values.size(); }

            Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override
            {
                if (index < 0 || index >= (Steinberg::int32) values.size())
                    return Steinberg::kResultFalse;

                offset = 0;
                value = values[(size_t) index];
                return Steinberg::kResultTrue;
            }

            Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override
            {
                values.push_back (value);
                owner->points.push_back ({ id, value });
                index = 0;
                return Steinberg::kResultTrue;
            }
        };

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
        {
            return index >= 0 && index < (Steinberg::int32) queues.size() ? queues[(size_t) index].get() : nullptr;
        }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
        {
            auto queue = std::make_unique<Queue>();
            queue->owner = this;
            queue->id = id;
            index = (Steinberg::int32) queues.size();
            queues.push_back (std::move (queue));
            return queues.back().get();
        }

        std::vector<std::unique_ptr<Queue>> queues;
        std::vector<std::pair<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue>> points;
    };

    Steinberg::Vst::IComponent* component = nullptr; // the host instance's
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::map<Steinberg::Vst::ParamID, int> indexOfId;
    mutable std::mutex lock;
    std::map<int, float> lastReported, lastCall;
};

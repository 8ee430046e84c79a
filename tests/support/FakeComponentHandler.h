#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "support/StaticComObject.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

// A host's component handler as the plug-in is given it (VST3ClientExtensions): it counts the
// values it is told, by parameter ID, and runs `whileEditing` inside each, as a host that takes
// its time over them would.
struct FakeComponentHandler final : StaticComObject<Steinberg::Vst::IComponentHandler>
{
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue) override
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            ++editsById[id];
        }

        ++edits;

        if (whileEditing)
            whileEditing();

        return Steinberg::kResultOk;
    }

    // How many values the handler was told for the parameter with that ID (as JUCE's client
    // numbers them: the hash of the ID, top bit clear).
    int editsOf (const juce::String& parameterId)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto found = editsById.find (static_cast<Steinberg::Vst::ParamID> (parameterId.hashCode()) & 0x7fffffffu);
        return found != editsById.end() ? found->second : 0;
    }

    std::atomic<int> edits { 0 };
    std::function<void()> whileEditing;

private:
    std::mutex lock;
    std::map<Steinberg::Vst::ParamID, int> editsById;
};

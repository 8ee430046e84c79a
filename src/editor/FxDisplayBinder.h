#pragma once

#include "PolledParameterAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class FxRackHost;
class EchoBodeWidget;
class WaveshaperDisplayWidget;
class CompressorCurveWidget;

// Connects the effect displays to their parameters: each binding is a parameter attachment
// whose update stores the value in a display and repaints it, whatever changed the parameter
// (a knob, the host, a preset, the display itself). Owned by the editor; message thread only.
class FxDisplayBinder
{
public:
    explicit FxDisplayBinder (FxRackHost& host);
    ~FxDisplayBinder();

    FxRackHost& getHost() const noexcept { return host; }

    // Attaches `update` to the parameter at a table index and delivers its current real value
    // at once (before returning, on the message thread); later changes arrive on the message
    // thread. A parameter the host does not have binds nothing.
    void bind (int parameterIndex, std::function<void (float)> update);

    int getNumBindings() const noexcept { return (int) attachments.size(); }

    // The last display of each kind made through this binder; its bindings reach it only
    // through these, which empty themselves when the display goes, in whatever order the
    // editor tears things down.
    juce::Component::SafePointer<EchoBodeWidget> echoDisplay;
    juce::Component::SafePointer<WaveshaperDisplayWidget> waveshaperDisplay;
    juce::Component::SafePointer<CompressorCurveWidget> compressorDisplay;

private:
    FxRackHost& host;
    std::vector<std::unique_ptr<orv::PolledParameterAttachment>> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxDisplayBinder)
};

// The effect display of a custom layout name ("echo_bode", "waveshaper_curve",
// "compressor_curve", "eq_curve", "limiter_meter"), connected through the binder; none for
// any other name.
std::unique_ptr<juce::Component> createFxDisplay (FxDisplayBinder& binder, const juce::String& name);

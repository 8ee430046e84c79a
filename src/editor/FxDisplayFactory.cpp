/*
 * Builds an effect display from its layout name. Each maker creates the widget and, for the
 * displays driven by parameters, records it in the binder's matching SafePointer before binding.
 * Each callback reaches its widget only through that pointer, so updates arriving after the widget
 * is destroyed do nothing. The limiter and compressor displays pull meter levels from the host
 * through callbacks. The EQ display reads its own parameters at paint time and gets the rack's
 * sample rate through a callback.
 */
#include "FxDisplayBinder.h"

#include "CompressorCurveWidget.h"
#include "EchoBodeWidget.h"
#include "EqCurveWidget.h"
#include "LimiterMeterWidget.h"
#include "WaveshaperDisplayWidget.h"
#include "engine/ParamIndex.h"
#include "fx/FxRackHost.h"

namespace
{
std::unique_ptr<juce::Component> makeEchoDisplay (FxDisplayBinder& binder)
{
    auto& host = binder.getHost();
    auto display = std::make_unique<EchoBodeWidget> (host.getRackParameter (ParamIndex::echoFeedbackLP),
                                                     host.getRackParameter (ParamIndex::echoFeedbackHP),
                                                     host.getRackParameter (ParamIndex::echoFilterEnable));
    // The pointer must be set before bind, because bind delivers each parameter's current value
    // immediately and that first update would otherwise be dropped.
    binder.echoDisplay = display.get();

    // The callbacks capture the binder by reference. The binder owns the attachments that hold
    // these callbacks, so the callbacks cannot outlive it.
    binder.bind (ParamIndex::echoFeedbackLP, [&binder] (float v) { if (auto* d = binder.echoDisplay.getComponent()) d->setLowPassHz (v); });
    binder.bind (ParamIndex::echoFeedbackHP, [&binder] (float v) { if (auto* d = binder.echoDisplay.getComponent()) d->setHighPassHz (v); });
    // The switch counts as on from a real value of 0.5 upward.
    binder.bind (ParamIndex::echoFilterEnable, [&binder] (float v) { if (auto* d = binder.echoDisplay.getComponent()) d->setFilterOn (v >= 0.5f); });
    return display;
}

std::unique_ptr<juce::Component> makeWaveshaperDisplay (FxDisplayBinder& binder)
{
    auto display = std::make_unique<WaveshaperDisplayWidget>();
    binder.waveshaperDisplay = display.get();

    // bindTo wraps each setter in the same SafePointer check. The setter is copied into the
    // callback, so it remains valid after this function returns.
    const auto bindTo = [&binder] (int index, std::function<void (WaveshaperDisplayWidget&, float)> apply)
    {
        binder.bind (index, [&binder, apply] (float v)
                     {
                         if (auto* d = binder.waveshaperDisplay.getComponent())
                             apply (*d, v);
                     });
    };

    // The curve value is truncated to a whole number to select the curve.
    bindTo (ParamIndex::waveshaperCurve, [] (WaveshaperDisplayWidget& d, float v) { d.setCurve ((int) v); });
    bindTo (ParamIndex::waveshaperDrive, [] (WaveshaperDisplayWidget& d, float v) { d.setDrive (v); });
    bindTo (ParamIndex::waveshaperBias, [] (WaveshaperDisplayWidget& d, float v) { d.setBias (v); });
    bindTo (ParamIndex::waveshaperLevel, [] (WaveshaperDisplayWidget& d, float v) { d.setLevelDb (v); });
    bindTo (ParamIndex::waveshaperMix, [] (WaveshaperDisplayWidget& d, float v) { d.setMix (v); });
    bindTo (ParamIndex::waveshaperEnable, [] (WaveshaperDisplayWidget& d, float v) { d.setShaperEnabled (v >= 0.5f); });
    return display;
}

std::unique_ptr<juce::Component> makeLimiterDisplay (FxDisplayBinder& binder)
{
    auto display = std::make_unique<LimiterMeterWidget>();
    auto& host = binder.getHost();
    // The host is captured by reference, so the display must not be polled after the host is gone.
    // This display has no parameter bindings and is not recorded in the binder.
    display->meterSource = [&host] (float& left, float& right, float& overshoot, float& reduction)
    {
        return host.getLimiterMeter (left, right, overshoot, reduction);
    };
    return display;
}

std::unique_ptr<juce::Component> makeCompressorDisplay (FxDisplayBinder& binder)
{
    auto display = std::make_unique<CompressorCurveWidget>();
    auto& host = binder.getHost();
    // Like the limiter, the meter callback reaches the host by reference. The threshold, ratio and
    // enable values arrive through the bindings below.
    display->meterSource = [&host] (float& level, float& gain) { return host.getCompressorMeter (level, gain); };
    binder.compressorDisplay = display.get();

    binder.bind (ParamIndex::compressorThreshold, [&binder] (float v) { if (auto* d = binder.compressorDisplay.getComponent()) d->setThresholdDb (v); });
    binder.bind (ParamIndex::compressorRatio, [&binder] (float v) { if (auto* d = binder.compressorDisplay.getComponent()) d->setRatio (v); });
    binder.bind (ParamIndex::compressorEnable, [&binder] (float v) { if (auto* d = binder.compressorDisplay.getComponent()) d->setCompressorEnabled (v >= 0.5f); });
    return display;
}

std::unique_ptr<juce::Component> makeEqDisplay (FxDisplayBinder& binder)
{
    auto& host = binder.getHost();
    std::array<EqCurveWidget::BandParameters, EqCurveWidget::numBands> bands;

    for (int b = 0; b < EqCurveWidget::numBands; ++b)
    {
        // Each band occupies three consecutive indices starting at eqLsFreq, in the order
        // frequency, gain and Q. Band 2, for example, uses eqLsFreq + 6, 7 and 8. A parameter the
        // host lacks comes back null, and the widget skips or ignores it.
        const int first = ParamIndex::eqLsFreq + b * 3;
        bands[(size_t) b] = { host.getRackParameter (first), host.getRackParameter (first + 1), host.getRackParameter (first + 2) };
    }

    auto display = std::make_unique<EqCurveWidget> (bands, host.getRackParameter (ParamIndex::eqEnable));
    // The rate is read again at every paint, so a change of rack sample rate reshapes the curve
    // without rebinding.
    display->sampleRateSource = [&host] { return host.getRackSampleRate(); };
    return display;
}
} // namespace

// Names are matched exactly and case-sensitively. Any other name gives nullptr.
std::unique_ptr<juce::Component> createFxDisplay (FxDisplayBinder& binder, const juce::String& name)
{
    if (name == "echo_bode")
        return makeEchoDisplay (binder);

    if (name == "waveshaper_curve")
        return makeWaveshaperDisplay (binder);

    if (name == "limiter_meter")
        return makeLimiterDisplay (binder);

    if (name == "compressor_curve")
        return makeCompressorDisplay (binder);

    if (name == "eq_curve")
        return makeEqDisplay (binder);

    return nullptr;
}

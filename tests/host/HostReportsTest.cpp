#include "support/DirectProcessCalls.h"
#include "support/HostView.h"

#include <gtest/gtest.h>

#include <thread>

// The host's handler of what the plug-in tells it may take its time, or wait for the host's own
// audio thread. Whatever the plug-in does on its audio thread must not wait for it.

namespace
{
// Armed, it holds the first call the host makes to it on the arming thread (the host hearing
// a value from the plug-in's handler) until `release` is set, as a slow host handler would.
struct HeldHostCall : juce::AudioProcessorParameter::Listener
{
    explicit HeldHostCall (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HeldHostCall() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        if (! armed.load() || std::this_thread::get_id() != thread || entered.exchange (true))
            return;

        waiting::waitUntil ([this] { return release.load(); });
        releasedInTime = release.load();
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    const std::thread::id thread = std::this_thread::get_id();
    std::atomic<bool> armed { false }, entered { false }, release { false }, releasedInTime { false };
};
} // namespace

// A program change on the host's thread (no editor open), then the host sets a value on that
// thread, which the plug-in tells straight back to the host's handler; the handler is held.
// A block on the audio thread meanwhile must end: it is what lets the handler go.
TEST (HostLevel, ABlockEndsWhileTheHostsHandlerHoldsAValueToldBackAfterAProgramChange)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    const int choir = programNamed (plugin, "Factory / Pads/Choir");
    ASSERT_GT (choir, 0);
    auto* release = parameterNamed (plugin, "Vocoder Release");
    ASSERT_NE (release, nullptr);

    DirectProcessCalls calls (plugin);
    ASSERT_TRUE (calls.isValid());
    plugin.setCurrentProgram (choir);

    HeldHostCall held (*release);
    std::atomic<bool> blockEnded { false };
    std::thread audio ([&]
    {
        if (waiting::waitUntil ([&] { return held.entered.load(); }))
            calls.process (256);

        blockEnded = true;
        held.release = true;
    });

    held.armed = true;
    release->setValueNotifyingHost (release->getValue() < 0.5f ? 0.9f : 0.1f);
    held.release = true; // in case the handler was never called
    audio.join();

    ASSERT_TRUE (held.entered.load()) << "the plug-in never told the host the value back";
    EXPECT_TRUE (blockEnded.load());
    EXPECT_TRUE (held.releasedInTime.load()) << "the block waited for the host's handler";
    plugin.releaseResources();
}

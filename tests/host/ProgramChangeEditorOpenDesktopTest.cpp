#include "support/FreshThread.h"
#include "support/HostView.h"
#include "support/HostedEditorWindow.h"

#include <gtest/gtest.h>

#include <thread>

// Program changes through the built bundle with its editor open in a window of JUCE's host:
// the plug-in's message thread is then the host's own, so a program the host asks for loads
// there, and JUCE's client tells the host each loaded value as it sets it.

namespace
{
using namespace desktop;

// Runs `action` once, on another thread and waited for, the first time the host hears of a
// change of `parameter` on this thread: during a load, as the plug-in reports that value.
struct DuringTheReportOf : juce::AudioProcessorParameter::Listener
{
    DuringTheReportOf (juce::AudioProcessorParameter& p, std::function<void()> a)
        : parameter (p), action (std::move (a)), thread (std::this_thread::get_id())
    {
        parameter.addListener (this);
    }

    ~DuringTheReportOf() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        if (std::this_thread::get_id() != thread || done.exchange (true))
            return;

        std::thread (action).join();
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::function<void()> action;
    std::thread::id thread;
    std::atomic<bool> done { false };
};

// pluginval's restore check: the state saved, every automatable value scrambled, the state
// restored, and each value the host shows back as it was; the ones that are not, else empty.
juce::String valuesNotRestored (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    std::vector<float> shown;

    for (auto* p : plugin.getParameters())
        shown.push_back (p->getValue());

    for (auto* p : plugin.getParameters())
        if (p->isAutomatable() && p != plugin.getBypassParameter())
            p->setValue (random.nextFloat());

    plugin.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::StringArray wrong;

    for (int i = 0; i < plugin.getParameters().size(); ++i)
        if (auto* p = plugin.getParameters()[i]; ! (std::abs (p->getValue() - shown[(size_t) i]) <= 0.1f))
            wrong.add (p->getName (64) + ": " + juce::String (p->getValue()) + " instead of " + juce::String (shown[(size_t) i]));

    return wrong.joinIntoString (", ");
}
} // namespace

// Another thread of the host sets a value while a program the host asked for loads, as a
// validator's automation thread does while the host hands its queued values over on its
// message thread. The host hears of that value on the other thread and passes it to the plug-in
// later, from its message loop. Whether the load had told the host that parameter's value just
// before or tells it just after, the host and the plug-in must end up with the value the host
// set last, and a state restore must bring back what the host shows. The host's message thread
// has made no process calls: a fresh one.
TEST (HostProgramChangeDesktop, AValueSetOnAnotherThreadDuringAProgramLoadEndsTheSameForHostAndPlugIn)
{
    onFreshMessageThread ([]
    {
        ASSERT_TRUE (windowManagerReady()) << "no window manager on the display: run the tests through scripts/with-display.sh";

        struct Case
        {
            const char* what;
            const char* setDuring;   // the parameter the other thread sets...
            const char* whileLoaded; // ...while the load reports this one
        };

        const Case cases[] = {
            { "set after the load reported it", "Vocoder Attack", "Output Gain" },
            { "set before the load reports it", "Output Gain", "Vocoder Attack" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            keepXlibMapped();
            HostedPlugin hosted (48000.0, 256);
            ASSERT_NE (hosted.instance, nullptr) << hosted.error;
            auto& plugin = *hosted.instance;
            plugin.prepareToPlay (48000.0, 256);
            OrvaneAudioProcessor reference;
            const int choir = programNamed (plugin, "Factory / Pads/Choir");
            ASSERT_GT (choir, 0);
            auto* set = parameterNamed (plugin, c.setDuring);
            auto* reported = parameterNamed (plugin, c.whileLoaded);
            ASSERT_NE (set, nullptr);
            ASSERT_NE (reported, nullptr);

            HostedEditorWindow window (plugin);
            ASSERT_TRUE (window.isOpen());

            constexpr float value = 0.8123f;
            {
                DuringTheReportOf during (*reported, [set] { set->setValueNotifyingHost (value); });
                plugin.setCurrentProgram (choir);
                ASSERT_TRUE (during.done.load()) << "the load never reported " << c.whileLoaded;
            }

            EXPECT_EQ (waitForHostView (plugin, reference), "");
            EXPECT_NEAR (set->getValue(), value, 1.0e-4f);
            EXPECT_NEAR (pluginValues (plugin, reference)[(size_t) set->getParameterIndex()], value, 1.0e-4f);

            juce::Random random (0x38ad8f1);
            EXPECT_EQ (valuesNotRestored (plugin, random), "");
            plugin.releaseResources();
        }
    });
}

// A program changed on the host's thread with the editor closed leaves its values with JUCE's
// client for the next process call. The editor opens (the host's thread becomes the plug-in's
// message thread) and the host changes the program again before any block: the blocks after
// must hand the host the second program's values, not the first's.
TEST (HostProgramChangeDesktop, AProgramLoadedOnTheMessageThreadBeforeTheNextBlockKeepsItsValues)
{
    ASSERT_TRUE (windowManagerReady()) << "no window manager on the display: run the tests through scripts/with-display.sh";
    keepXlibMapped();
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    plugin.prepareToPlay (48000.0, 256);
    OrvaneAudioProcessor reference;
    const int choir = programNamed (plugin, "Factory / Pads/Choir");
    const int talkbox = programNamed (plugin, "Factory / Leads/Talkbox");
    ASSERT_GT (choir, 0);
    ASSERT_GT (talkbox, 0);

    plugin.setCurrentProgram (choir);

    HostedEditorWindow window (plugin);
    ASSERT_TRUE (window.isOpen());
    plugin.setCurrentProgram (talkbox);
    const auto loaded = pluginValues (plugin, reference);

    // On an audio thread of the host's: this one is the plug-in's message thread now.
    std::thread ([&plugin] { processBlocks (plugin, 2); }).join();
    EXPECT_EQ (waitForHostView (plugin, reference), "");
    EXPECT_EQ (differingValues (plugin, pluginValues (plugin, reference), loaded, " instead of "), "")
        << "values changed by the blocks";
    const auto state = hostedPluginState (plugin);
    EXPECT_EQ (state["presetName"].toString(), "Leads/Talkbox");
    EXPECT_FALSE ((bool) state["presetDirty"]);
    plugin.releaseResources();
}

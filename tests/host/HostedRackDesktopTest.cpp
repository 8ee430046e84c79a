#include "support/HostedEditorWindow.h"
#include "support/HostedPlugin.h"
#include "support/ReviewRenders.h"

#include <gtest/gtest.h>

// The effect rack strip of the built bundle's editor in a real window on the test display,
// driven with real X input (xdotool): the bundle runs on its own copy of JUCE, so what changed
// is read back from the instance's saved state and its parameters, as a host sees them. (Adding,
// moving, removing and panning are the click-through test's.) Screenshots land in the build
// folder's "review" folder.

namespace
{
using namespace desktop;

juce::String savedChain (juce::AudioPluginInstance& instance)
{
    return hostedPluginState (instance)["fxChain"].toString();
}

// The editor on the screen, with the mouse driven in editor coordinates.
struct RackWindow : HostedEditorWindow
{
    using HostedEditorWindow::HostedEditorWindow;

    bool moveTo (juce::Point<int> p) const { return desktop::moveTo (screen (p)); }

    void screenshot (const juce::String& name) const { savePng (grab(), name); }
};

} // namespace

TEST (HostedRackDesktop, AHeadersEnableToggleTakesTheClickNotTheStrip)
{
    ASSERT_TRUE (windowManagerReady()) << "no window manager on the display: run the tests through scripts/with-display.sh";

    keepXlibMapped();
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& instance = *plugin.instance;
    ASSERT_EQ (savedChain (instance), "Chorus,Echo,Reverb,Compressor,Limiter");

    RackWindow window (instance);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (window.editor->isShowing());

    // The chorus's enable toggle inside its header.
    auto* chorusOn = parameterNamed (instance, "Chorus Enable");
    ASSERT_NE (chorusOn, nullptr);
    const auto wasOn = chorusOn->getValue();
    // A click can be lost while the window manager is still busy with the new window (on a
    // loaded machine): again until the toggle has moved.
    EXPECT_TRUE (clickUntil (window.window, [&] { return window.screen ({ 50, 451 }); },
                             [&] { return chorusOn->getValue() != wasOn; }));
    EXPECT_EQ (savedChain (instance), "Chorus,Echo,Reverb,Compressor,Limiter");
}

TEST (HostedRackDesktop, TheEqualiserAndEchoDisplaysReachTheHostWithGestures)
{
    ASSERT_TRUE (windowManagerReady());
    keepXlibMapped();
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& instance = *plugin.instance;
    ASSERT_TRUE (restoreChain (instance, "EQ,Echo,Limiter"));

    RackWindow window (instance);
    ASSERT_NE (window.editor, nullptr);

    // The equaliser's panel stands first (x 40), its curve 10 px in: the first bell's handle
    // at 1 kHz and 0 dB.
    auto* bellGain = parameterNamed (instance, "EQ Bell 1 Gain");
    auto* bellFreq = parameterNamed (instance, "EQ Bell 1 Freq");
    ASSERT_NE (bellGain, nullptr);
    ASSERT_NE (bellFreq, nullptr);
    HostGestures gain (*bellGain), frequency (*bellFreq);
    const auto gainBefore = bellGain->getValue();

    const juce::Point<int> curve (40 + 10, 473);
    const juce::Point<int> handle (curve.x + 30 + (int) std::round (std::log10 (1000.0 / 20.0) / 3.0 * 225.0), curve.y + 5 + 61);
    // Input lost while the window manager is busy is sent again; one that arrived is not.
    EXPECT_TRUE (retryUntil ([&] { window.drag (handle, handle + juce::Point<int> (25, -30)); },
                             [&] { return gain.begins.load() > 0; }));
    EXPECT_TRUE (dispatchUntil ([&] { return gain.ends.load() > 0; }));
    EXPECT_GT (bellGain->getValue(), gainBefore);
    EXPECT_EQ (gain.begins.load(), 1);
    EXPECT_EQ (gain.ends.load(), 1);
    EXPECT_GT (gain.values.load(), 0);
    EXPECT_EQ (frequency.begins.load(), 1);
    EXPECT_EQ (frequency.ends.load(), 1);

    // The echo's panel follows (x 330); the filter box is the display's top-right square.
    auto* filterOn = parameterNamed (instance, "Echo Filter Enable");
    ASSERT_NE (filterOn, nullptr);
    HostGestures filter (*filterOn);
    const auto wasOn = filterOn->getValue();
    EXPECT_TRUE (clickUntil (window.window, [&] { return window.screen ({ 330 + 10 + 200 - 6, 536 + 5 }); },
                             [&] { return filter.begins.load() > 0; }));
    EXPECT_TRUE (dispatchUntil ([&] { return filter.ends.load() > 0; }));
    EXPECT_NE (filterOn->getValue(), wasOn);
    EXPECT_EQ (filter.begins.load(), 1);
    EXPECT_EQ (filter.ends.load(), 1);
    window.screenshot ("desktop-displays.png");
}

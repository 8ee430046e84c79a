#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// The built bundle's editor through JUCE's VST3 hosting, in a real window on the test display.
// The bundle runs on its own copy of JUCE, so the window is driven with real X input
// (xdotool) rather than through this process's component peers. These tests share the one
// display: ctest runs them one at a time (their names end in "Desktop").

namespace
{
bool runTool (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return false;

    const auto text = process.readAllProcessOutput();

    if (output != nullptr)
        *output = text;

    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

// JUCE unloads libX11 when it shuts down, and Xlib's process-wide records (its quark and
// locale tables) then lie in memory no loaded library refers to any more, which the leak check
// at exit would report. Keeping the library mapped to the end keeps them reachable, as they
// are in any host.
void keepXlibMapped()
{
    static void* const handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    juce::ignoreUnused (handle);
}

template <typename Condition>
bool dispatchUntil (Condition condition, int limitMs = 10000)
{
    for (int waited = 0; ! condition() && waited < limitMs; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}
} // namespace

TEST (HostedEditorDesktop, TheBundlesEditorIsTheSkinnedPanelAndTakesRealClicks)
{
    // A bare X server has no window manager, and a host that shows the bundle's editor there
    // can die on an X error: the test command starts one (scripts/with-display.sh).
    ASSERT_TRUE (runTool ({ "xdotool", "get_desktop" }))
        << "no window manager on the display: run the tests through scripts/with-display.sh";

    keepXlibMapped();
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1022);   // the skinned panel, not the 600 x 120 error face
    EXPECT_EQ (editor->getHeight(), 626);

    auto* monoPoly = parameterNamed (*plugin.instance, "Mono / Poly");
    ASSERT_NE (monoPoly, nullptr);
    ASSERT_EQ (monoPoly->getValue(), 1.0f); // poly

    juce::DocumentWindow window ("Orvane", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    ASSERT_TRUE (dispatchUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));

    // Let the window manager map and place the window before aiming at it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (editor->getWidth(), 1022);
    EXPECT_EQ (editor->getHeight(), 626);

    // The "MonoPoly" lever stands at (760, 24) in the panel.
    const auto target = editor->getScreenPosition() + juce::Point<int> (760, 24);
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (target.x), juce::String (target.y) }));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));

    EXPECT_TRUE (dispatchUntil ([&] { return monoPoly->getValue() == 0.0f; })) << "the click did not reach the lever";

    window.setVisible (false);
    window.clearContentComponent();
    editor.reset();
}

#include "EditorTestSupport.h"

#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/SampleBrowserWidget.h"
#include "processor/OrvaneAudioProcessor.h"

#include <dlfcn.h>

// The editor with the built skin in a real window on the test display, its timers firing by
// themselves, clicked with real X input (xdotool). The suite shares the one display with the
// other "Desktop" suites, which ctest runs one at a time.

namespace
{
bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

// Xlib's process-wide tables stay reachable to the end, as they do in a host (see the hosted
// editor's test).
void keepXlibMapped()
{
    static void* const handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    juce::ignoreUnused (handle);
}

// "mousemove --sync" waits for the pointer to move, so it starts from beside the target.
bool clickAt (juce::Point<int> screen)
{
    return runTool ({ "xdotool", "mousemove", juce::String (screen.x + 3), juce::String (screen.y + 3) })
        && runTool ({ "xdotool", "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) })
        && runTool ({ "xdotool", "click", "1" });
}

// A click can be lost while the window manager is still busy with a window (on a loaded
// machine): brings the host to the front and clicks again, up to three times, until the
// condition holds.
template <typename Condition>
bool clickUntil (juce::DocumentWindow& host, juce::Point<int> screen, Condition condition)
{
    for (int attempt = 0; attempt < 3 && ! condition(); ++attempt)
    {
        host.toFront (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        if (! clickAt (screen))
            return false;

        dispatchUntil (condition, 3000);
    }

    return condition();
}

int windowsTitled (const juce::String& title)
{
    int count = 0;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->getName() == title)
            ++count;

    return count;
}
} // namespace

TEST (MainEditorDesktop, RunsOnItsOwnTimersOpensEachWindowOnceAndClosesWithMenuAndWindowsOpen)
{
    ASSERT_TRUE (runTool ({ "xdotool", "get_desktop" }))
        << "no window manager on the display: run the tests through scripts/with-display.sh";

    keepXlibMapped();
    const auto temp = createUniqueTempFolder ("orvane_editor_desktop");
    {
        ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp.getChildFile ("user"));
        OrvaneAudioProcessor processor;
        auto editor = std::make_unique<OrvaneAudioProcessorEditor> (processor);
        ASSERT_TRUE (editor->resourcesLoaded()) << editor->getErrorText();

        juce::DocumentWindow host ("Orvane host", juce::Colours::black, 0);
        host.setUsingNativeTitleBar (true);
        host.setContentNonOwned (editor.get(), true);
        host.setTopLeftPosition (40, 40);
        host.setVisible (true);
        ASSERT_TRUE (dispatchUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));

        // A few hundred milliseconds of the message loop: the editor's timer has ticked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        EXPECT_NE (editor->getDimState(), -1);
        EXPECT_EQ (editor->getAnalyzerSelect()->getText(), "Modern/Bark 24");
        const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();

        // "Edit" twice: one sequence window, in front both times.
        auto* edit = editor->getChildComponent (0);

        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Edit")
                edit = button;

        ASSERT_TRUE (clickUntil (host, edit->getScreenBounds().getCentre(),
                                 [&] { return editor->getSequenceWindow() != nullptr && editor->getSequenceWindow()->isShowing(); }));
        auto* sequenceWindow = editor->getSequenceWindow();
        EXPECT_EQ (sequenceWindow->getName(), "Orvane Sequences");

        // Closing only hides it; the next click shows the same window again.
        sequenceWindow->closeButtonPressed();
        EXPECT_FALSE (sequenceWindow->isVisible());

        // The window manager moves the focus away from the hidden window first: JUCE asks X
        // which window has the focus, and X errors are fatal outside a standalone app.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        ASSERT_TRUE (clickUntil (host, edit->getScreenBounds().getCentre(), [&] { return sequenceWindow->isShowing(); }));
        EXPECT_EQ (editor->getSequenceWindow(), sequenceWindow);
        EXPECT_EQ (windowsTitled ("Orvane Sequences"), 1);

        // The preset browser from the "P" button (the last 24 pixels of its selector).
        auto* presetSelect = editor->getPresetSelect();
        ASSERT_TRUE (clickUntil (host, presetSelect->getScreenBounds().getTopRight() + juce::Point<int> (-12, 12),
                                 [&] { return editor->getPresetWindow() != nullptr && editor->getPresetWindow()->isShowing(); }));
        EXPECT_EQ (windowsTitled ("Preset Manager"), 1);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore + 2);

        // The analyzer menu, shown by JUCE at its selector.
        auto* analyzerSelect = editor->getAnalyzerSelect();
        ASSERT_TRUE (clickUntil (host, analyzerSelect->getScreenPosition() + juce::Point<int> (40, 12),
                                 [&] { return juce::Desktop::getInstance().getNumComponents() == desktopBefore + 3; }))
            << "no menu appeared";

        // The editor goes while the menu and both windows are open: the menu is dismissed,
        // the windows are deleted with it, and nothing is left behind.
        host.clearContentComponent();
        editor.reset();
        EXPECT_TRUE (dispatchUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == desktopBefore; }));
        EXPECT_EQ (windowsTitled ("Orvane Sequences"), 0);
        EXPECT_EQ (windowsTitled ("Preset Manager"), 0);
        EXPECT_EQ (processor.getCurrentAnalyzerName(), "Modern/Bark 24");
        host.setVisible (false);
    }

    temp.deleteRecursively();
}

#include "EditorTestSupport.h"

#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/SampleBrowserWidget.h"
#include "processor/OrvaneAudioProcessor.h"
#include "support/DesktopInput.h"

// The editor with the built skin in a real window on the test display, its timers firing by
// themselves, clicked with real X input (xdotool). The suite shares the one display with the
// other "Desktop" suites, which ctest runs one at a time.

namespace
{
// A click on a point of the editor, tried again while the window manager is still busy with a
// window (on a loaded machine) until the condition holds.
template <typename Condition>
bool clickUntil (juce::DocumentWindow& host, juce::Component& target, juce::Point<int> offset, Condition condition)
{
    return desktop::clickUntil (host, [&] { return target.getScreenPosition() + offset; }, condition);
}

juce::Point<int> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre(); }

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
    ASSERT_TRUE (desktop::windowManagerReady())
        << "no window manager on the display: run the tests through scripts/with-display.sh";

    desktop::keepXlibMapped();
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
        ASSERT_TRUE (desktop::showAtItsSize (host)) << "the window manager did not show the host at its size";
        ASSERT_TRUE (dispatchUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));

        // The editor's timer ticks by itself.
        EXPECT_TRUE (dispatchUntil ([&] { return editor->getDimState() != -1; }));
        EXPECT_EQ (editor->getAnalyzerSelect()->getText(), "Modern/Bark 24");
        const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();

        // "Edit" twice: one sequence window, in front both times.
        auto* edit = editor->getChildComponent (0);

        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Edit")
                edit = button;

        ASSERT_TRUE (clickUntil (host, *edit, centreOf (*edit),
                                 [&] { return editor->getSequenceWindow() != nullptr && editor->getSequenceWindow()->isShowing(); }));
        auto* sequenceWindow = editor->getSequenceWindow();
        EXPECT_EQ (sequenceWindow->getName(), "Orvane Sequences");

        // Closing only hides it; the next click shows the same window again.
        sequenceWindow->closeButtonPressed();
        EXPECT_FALSE (sequenceWindow->isVisible());

        // The window manager moves the focus away from the hidden window first: JUCE asks X
        // which window has the focus, and X errors are fatal outside a standalone app.
        EXPECT_TRUE (dispatchUntil ([&] { return ! desktop::hasFocus (*sequenceWindow); }));
        ASSERT_TRUE (clickUntil (host, *edit, centreOf (*edit), [&] { return sequenceWindow->isShowing(); }));
        EXPECT_EQ (editor->getSequenceWindow(), sequenceWindow);
        EXPECT_EQ (windowsTitled ("Orvane Sequences"), 1);

        // The preset browser from the "P" button (the last 24 pixels of its selector).
        auto* presetSelect = editor->getPresetSelect();
        ASSERT_TRUE (clickUntil (host, *presetSelect, { presetSelect->getWidth() - 12, 12 },
                                 [&] { return editor->getPresetWindow() != nullptr && editor->getPresetWindow()->isShowing(); }));
        EXPECT_EQ (windowsTitled ("Preset Manager"), 1);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore + 2);

        // The analyzer menu, shown by JUCE at its selector.
        auto* analyzerSelect = editor->getAnalyzerSelect();
        ASSERT_TRUE (clickUntil (host, *analyzerSelect, { 40, 12 },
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

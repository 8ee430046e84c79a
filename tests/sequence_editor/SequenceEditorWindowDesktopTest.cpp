#include "SequenceEditorTestSupport.h"

#include "sequence_editor/SequenceEditorLayout.h"
#include "sequence_editor/SequenceEditorWindow.h"
#include "support/DesktopInput.h"

using namespace seqtest;

namespace
{
// The size limits are the content's; the frame the window manager puts around a native window
// comes on top of them (JUCE counts it in) once it is known. JUCE may learn the frame at any
// moment, and the window fits its limits to it just after: a test waits for them to fit.
bool limitsAreTheContents (SequenceEditorWindow& window)
{
    auto* constrainer = window.getConstrainer();

    if (constrainer == nullptr || window.getPeer() == nullptr)
        return false;

    const auto frame = window.getPeer()->getFrameSize();
    return constrainer->getMinimumWidth() - frame.getLeftAndRight() == SequenceEditorLayout::minimumWidth
        && constrainer->getMinimumHeight() - frame.getTopAndBottom() == SequenceEditorLayout::minimumHeight
        && constrainer->getMaximumWidth() - frame.getLeftAndRight() == 2400
        && constrainer->getMaximumHeight() - frame.getTopAndBottom() == 1600;
}
} // namespace

// The window on the test display. Suites ending in "Desktop" run one at a time.
TEST (SequenceEditorWindowDesktop, OpensCentredAndItsCloseButtonOnlyHides)
{
    EditorRig rig;
    rig.addUserSequence ("A", makeSequence (40));
    rig.processor->loadSequence ("A");

    SequenceEditorWindow window (*rig.processor);
    EXPECT_EQ (window.getName(), "Orvane Sequences");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton,
               juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_EQ (window.getContentComponent(), &window.getEditor());
    EXPECT_EQ (window.getEditor().getSelectedName(), "A");

    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (window.getWidth(), 1180);
    EXPECT_EQ (window.getHeight(), 600);
    EXPECT_NEAR (window.getBounds().getCentreX(), display->userArea.getCentreX(), 1);

    EXPECT_TRUE (pumpUntil ([&window] { return limitsAreTheContents (window); }));
    EXPECT_TRUE (window.isResizable());

    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpUntil ([&window] { return window.isShowing(); }));

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getEditor().getSelectedName(), "A");
}

TEST (SequenceEditorWindowDesktop, AtItsSmallestTheContentHasTheLayoutsMinimum)
{
    EditorRig rig;
    SequenceEditorWindow window (*rig.processor);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpUntil ([&window] { return window.isShowing(); }, 60000));

    const auto contentIs = [&window] (int w, int h)
    {
        return window.getEditor().getWidth() == w && window.getEditor().getHeight() == h;
    };
    const auto smallest = [&contentIs]
    {
        return contentIs (SequenceEditorLayout::minimumWidth, SequenceEditorLayout::minimumHeight);
    };

    // Made as small as it goes, the window leaves its content the layout's minimum, where every
    // control has room.
    EXPECT_TRUE (desktop::askUntil (smallest, [&window] { window.setBoundsConstrained (window.getBounds().withSize (400, 300)); }))
        << window.getEditor().getBounds().toString();
    EXPECT_TRUE (pumpUntil ([&window] { return limitsAreTheContents (window); }));

    // So does the window manager, which sizes the window by the size hints it was given, as
    // when a person drags its corner.
    const auto opened = [&contentIs] { return contentIs (SequenceEditorWindow::defaultWidth, SequenceEditorWindow::defaultHeight); };
    ASSERT_TRUE (desktop::askUntil (opened, [&window] { window.setBoundsConstrained (window.getBounds().withSize (1180, 600)); }));
    const auto id = juce::String ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
    EXPECT_TRUE (desktop::askUntil (smallest, [&id] { desktop::runTool ({ "xdotool", "windowsize", id, "400", "300" }); }))
        << window.getEditor().getBounds().toString();
}

// JUCE reads the frame on the window manager's announcement and tells the window nothing, so a
// frame announced after the window's last move or resize must be looked for.
TEST (SequenceEditorWindowDesktop, AFrameAnnouncedAfterTheLastMoveComesIntoTheLimits)
{
    EditorRig rig;
    SequenceEditorWindow window (*rig.processor);
    ASSERT_TRUE (desktop::remakeWithoutFrame (window)); // the test announces one itself
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&window] { return window.isShowing() && desktop::isMapped (window); }));
    ASSERT_TRUE (desktop::waitUntilPainted (window));

    // Shown and painted, the window has had its last move: the frame comes after it.
    ASSERT_TRUE (window.getPeer()->getFrameSize().isEmpty());
    const juce::BorderSize<int> frame (24, 3, 5, 4);
    ASSERT_TRUE (desktop::announceFrame (window, frame));

    EXPECT_TRUE (pumpUntil ([&window] { return limitsAreTheContents (window); }));
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), SequenceEditorLayout::minimumWidth + 7);
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), SequenceEditorLayout::minimumHeight + 29);
    EXPECT_FALSE (window.getSizeLimits().isLookingForFrame());
}

// Under a window manager that puts no frame round the window, or under none at all, the frame
// never comes: the window stops looking for it, keeping the limits for no frame, and takes in a
// frame that does come later at its next move.
TEST (SequenceEditorWindowDesktop, StopsLookingForAFrameThatNeverComes)
{
    EditorRig rig;
    SequenceEditorWindow window (*rig.processor);
    ASSERT_TRUE (desktop::remakeWithoutFrame (window));
    window.setVisible (true);
    EXPECT_TRUE (window.getSizeLimits().isLookingForFrame());
    ASSERT_TRUE (pumpUntil ([&window] { return window.isShowing() && desktop::isMapped (window); }));

    EXPECT_TRUE (pumpUntil ([&window] { return ! window.getSizeLimits().isLookingForFrame(); }));
    EXPECT_TRUE (window.getPeer()->getFrameSize().isEmpty());
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), SequenceEditorLayout::minimumWidth);
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), SequenceEditorLayout::minimumHeight);

    ASSERT_TRUE (desktop::announceFrame (window, juce::BorderSize<int> (24, 3, 5, 4)));
    window.setTopLeftPosition (window.getX() + 10, window.getY() + 10);
    EXPECT_TRUE (limitsAreTheContents (window));
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), SequenceEditorLayout::minimumWidth + 7);
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), SequenceEditorLayout::minimumHeight + 29);
}

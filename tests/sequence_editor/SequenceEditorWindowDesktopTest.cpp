#include "SequenceEditorTestSupport.h"

#include "sequence_editor/SequenceEditorWindow.h"

using namespace seqtest;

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

    auto* constrainer = window.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 460);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1600);
    EXPECT_TRUE (window.isResizable());

    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpUntil ([&window] { return window.isShowing(); }));

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getEditor().getSelectedName(), "A");
}

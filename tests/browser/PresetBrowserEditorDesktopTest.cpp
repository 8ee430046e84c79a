#include "browser/PmPresetItem.h"
#include "browser/PresetManagerComponent.h"
#include "browser/PresetManagerWindow.h"
#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "editor/MainEditorRig.h"
#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/SampleBrowserWidget.h"
#include "processor/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

// The editor's way into the browser: its preset selector's menu. (Its "P" button, a search and a
// double-click in a real window are the hosted click-through test's.)

TEST (PresetBrowserEditorDesktop, TheNameBoxMenuLoadsPresetsOrOpensTheBrowser)
{
    MainEditorRig rig;
    const auto warm = rig.addPreset ("Pads/Warm Choir");
    rig.addPreset ("Lead");
    auto& editor = rig.open();
    auto& p = *rig.processor;
    auto* selector = editor.getPresetSelect();
    ASSERT_NE (selector, nullptr);

    selector->onNameClick();
    ASSERT_EQ (rig.ui.menus.size(), 1u);
    EXPECT_EQ (rig.ui.menus.front().options.getTargetComponent(), selector);
    rig.ui.answerMenu (warm.second + 1); // one user bank: its presets are numbered from 1
    EXPECT_EQ (p.getCurrentPresetName(), "Pads/Warm Choir");
    EXPECT_EQ (selector->getText(), "Warm Choir"); // refreshed at once, not at the next tick

    selector->onNameClick();
    rig.ui.answerMenu (100001);
    ASSERT_NE (editor.getPresetWindow(), nullptr);
    auto* window = dynamic_cast<PresetManagerWindow*> (editor.getPresetWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());

    // The browser's changes reach the header at once.
    window->getBrowser().savePreset ("Saved Here");
    EXPECT_EQ (selector->getText(), "Saved Here");

    // The same window on the next request; closing only hides it.
    window->closeButtonPressed();
    editor.openPresetManager();
    EXPECT_EQ (editor.getPresetWindow(), window);
    EXPECT_TRUE (window->isVisible());

    // A menu still open when the editor closes answers into nothing.
    selector->onNameClick();
    rig.editor.reset();
    rig.ui.answerMenu (warm.second + 1);
    EXPECT_EQ (p.getCurrentPresetName(), "Saved Here");
}

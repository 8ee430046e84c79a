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

// The editor's way into the browser: its preset selector's menu and its "P" button.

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

// The editor of this process in a real window under the test display's window manager, driven
// by real X input (xdotool) as a person would: "P" opens the preset manager, a search narrows
// its tree, a double-click loads a preset.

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

// The real window takes its time: a longer wait than the component tests'.
template <typename Condition>
bool waitFor (Condition condition, int limitMs = 10000)
{
    return dispatchUntil (condition, limitMs);
}

bool clickAt (juce::Point<int> screen, int clicks = 1)
{
    return runTool ({ "xdotool", "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) })
           && runTool ({ "xdotool", "click", "--repeat", juce::String (clicks), "--delay", "120", "1" });
}

juce::File reviewFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("review");
}

PmPresetItem* findPreset (juce::TreeViewItem* parent, const juce::String& fullName)
{
    for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
    {
        if (auto* row = dynamic_cast<PmPresetItem*> (parent->getSubItem (i)); row != nullptr && row->getName() == fullName)
            return row;

        if (auto* found = findPreset (parent->getSubItem (i), fullName))
            return found;
    }

    return nullptr;
}
} // namespace

TEST (PresetBrowserEditorDesktop, PressingPOpensTheBrowserWhereASearchAndADoubleClickLoadAPreset)
{
    ASSERT_TRUE (runTool ({ "xdotool", "get_desktop" }))
        << "no window manager on the display: run the tests through scripts/with-display.sh";

    TempFolder temp;
    const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp / "user");
    writeBankFile (temp / "user" / "Presets" / "Live_Set.orv", "Live Set",
                   { presetObject ("Opener", { { "FilterCut", "900" } }),
                     presetObject ("Pads/Night Drive", { { "FilterCut", "700" } }) });

    OrvaneAudioProcessor processor;
    auto editor = std::make_unique<OrvaneAudioProcessorEditor> (processor);
    ASSERT_TRUE (editor->resourcesLoaded());

    juce::DocumentWindow window ("Orvane", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    ASSERT_TRUE (waitFor ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    // The selector's "P" button: its last 24 pixels.
    auto* selector = editor->getPresetSelect();
    ASSERT_NE (selector, nullptr);
    ASSERT_EQ (selector->zoneAt ({ selector->getWidth() - 12, 12 }), SampleBrowserWidget::pZone);
    ASSERT_TRUE (clickAt (selector->getScreenBounds().getTopRight() + juce::Point<int> (-12, 12)));

    ASSERT_TRUE (waitFor ([&] { return editor->getPresetWindow() != nullptr && editor->getPresetWindow()->isShowing(); }))
        << "the click did not reach the P button";
    auto* presetWindow = dynamic_cast<PresetManagerWindow*> (editor->getPresetWindow());
    ASSERT_NE (presetWindow, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    // The window manager knows it by its title.
    juce::String found;
    ASSERT_TRUE (runTool ({ "xdotool", "search", "--name", "Preset Manager" }, &found));
    EXPECT_TRUE (found.trim().isNotEmpty());

    // Type a search into its box.
    auto& browser = presetWindow->getBrowser();
    auto& search = browser.getSearchBox();
    ASSERT_TRUE (clickAt (search.getScreenBounds().getCentre()));
    ASSERT_TRUE (waitFor ([&] { return search.hasKeyboardFocus (false); }));
    ASSERT_TRUE (runTool ({ "xdotool", "type", "--delay", "60", "night" }));
    ASSERT_TRUE (waitFor ([&] { return search.getText() == "night"; }));
    ASSERT_TRUE (waitFor ([&] { return findPreset (browser.getTree().getRootItem(), "Opener") == nullptr; }));

    // Double-click the preset the search left.
    auto* row = findPreset (browser.getTree().getRootItem(), "Pads/Night Drive");
    ASSERT_NE (row, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const auto rowArea = row->getItemPosition (true);
    ASSERT_TRUE (clickAt (browser.getTree().getScreenPosition() + rowArea.getPosition() + juce::Point<int> (40, 10), 2));

    ASSERT_TRUE (waitFor ([&] { return processor.getCurrentPresetName() == "Pads/Night Drive"; }))
        << "the double-click did not load the preset";
    EXPECT_EQ (processor.getCurrentBankName(), "Live Set");
    EXPECT_FALSE (processor.isPresetModified());

    // The editor's header follows within its timer's period.
    EXPECT_TRUE (waitFor ([&] { return selector->getText() == "Night Drive"; }, 2000));

    const auto file = reviewFolder().getChildFile ("preset-browser-window.png");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (
        browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f), out));

    window.setVisible (false);
    window.clearContentComponent();
    editor.reset();
}

#include "SequenceEditorTestSupport.h"

#include "sequence_editor/StepStrip.h"

using namespace seqtest;

namespace
{
struct MenuEntry
{
    int id;
    juce::String text;
    bool separator, hasSubMenu;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isSeparator, item.subMenu != nullptr });
    }

    return entries;
}

const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();

    return nullptr;
}

// A one-frame sequence, as a snapshot is.
Sequence snapshot (std::uint8_t level)
{
    auto s = uniformSequence (1, level, 257);
    s.binSpacing = 93.75f;
    s.flags = Sequence::steppedFlag;
    return s;
}
} // namespace

TEST (StepStrip, ClicksPickTheCellUnderTheMouseAndRightClicksRest)
{
    StepStrip strip;
    strip.setSize (600, 30);
    strip.setStepCount (12); // 50 pixels a cell
    std::vector<int> clicked;
    strip.onStepClicked = [&clicked] (int step) { clicked.push_back (step); };

    for (float x : { 0.0f, 49.9f, 50.0f, 325.0f, 599.9f, 640.0f, -5.0f })
        strip.mouseDown (mouseAt (strip, { x, 15.0f }));

    EXPECT_EQ (clicked, (std::vector<int> { 0, 0, 1, 6, 11, 11, 0 }));

    // A right click makes a step a rest, without asking for the menu.
    strip.setStep (6, "Snapshots/a");
    strip.mouseDown (mouseAt (strip, { 325.0f, 15.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (strip.getStep (6), "");
    EXPECT_EQ (clicked.size(), 7u);

    // Hidden steps keep their names and come back with the count.
    strip.setStep (13, "Snapshots/b");
    EXPECT_EQ (strip.getUsedSteps().size(), 12);
    strip.setStepCount (16);
    EXPECT_EQ (strip.getUsedSteps()[13], "Snapshots/b");
    strip.setStepCount (0);
    EXPECT_EQ (strip.getStepCount(), 1);

    // With 12 cells the first of each group of four has the brighter outline.
    strip.setStepCount (12);
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds());
    auto outline = [&image] (int cell) { return image.getPixelAt (cell * 50 + 25, 1).getPerceivedBrightness(); };
    EXPECT_GT (outline (0), outline (1));
    EXPECT_GT (outline (4), outline (5));
    EXPECT_GT (outline (8), outline (7));
    EXPECT_NEAR (outline (5), outline (6), 0.01f);
}

TEST (StepStrip, TheStepMenuOffersSnapshotsFirstAndEverySequenceBelow)
{
    EditorRig rig;
    rig.addUserSequence ("Snapshots/2026-01-02 10-00-00", snapshot (100));
    rig.addUserSequence ("beta", makeSequence (10));
    rig.addUserSequence ("Vox/A", makeSequence (10));
    auto& editor = rig.openEditor();

    editor.getStepStrip().onStepClicked (3);
    ASSERT_EQ (rig.ui.menus.size(), 1u);
    const auto& menu = rig.ui.menus.front().menu;

    // Sorted: beta (100), Snapshots/... (101), Vox/A (102).
    const auto top = entriesOf (menu);
    ASSERT_EQ (top.size(), 4u);
    EXPECT_EQ (top[0].id, 1);
    EXPECT_EQ (top[0].text, "Rest");
    EXPECT_TRUE (top[1].separator);
    EXPECT_EQ (top[2].id, 101);
    EXPECT_EQ (top[2].text, "2026-01-02 10-00-00");
    EXPECT_EQ (top[3].text, "Any sequence (first frame)");
    EXPECT_TRUE (top[3].hasSubMenu);

    const auto* any = subMenuOf (menu, "Any sequence (first frame)");
    ASSERT_NE (any, nullptr);
    const auto all = entriesOf (*any);
    ASSERT_EQ (all.size(), 2u);
    EXPECT_EQ (all[0].id, 100);
    EXPECT_EQ (all[0].text, "beta");
    EXPECT_EQ (all[1].id, 102);
    EXPECT_EQ (all[1].text, "Vox/A");

    // The answer uses the names as they were when the menu opened.
    rig.addUserSequence ("alpha", makeSequence (10));
    rig.ui.answerMenu (101);
    EXPECT_EQ (editor.getStepStrip().getStep (3), "Snapshots/2026-01-02 10-00-00");

    editor.getStepStrip().onStepClicked (3);
    rig.ui.answerMenu (1);
    EXPECT_EQ (editor.getStepStrip().getStep (3), "");

    editor.getStepStrip().onStepClicked (5);
    rig.ui.answerMenu (0);
    EXPECT_EQ (editor.getStepStrip().getStep (5), "");

    // An empty library: Rest, a separator and an empty sub-menu.
    EditorRig empty;
    empty.openEditor().showStepMenu (0);
    ASSERT_EQ (empty.ui.menus.size(), 1u);
    const auto bare = entriesOf (empty.ui.menus.front().menu);
    ASSERT_EQ (bare.size(), 3u);
    EXPECT_TRUE (bare[2].hasSubMenu);
    EXPECT_TRUE (entriesOf (*subMenuOf (empty.ui.menus.front().menu, "Any sequence (first frame)")).empty());

    // An editor gone before the answer: nothing.
    empty.editor.reset();
    empty.ui.answerMenu (1);
}

TEST (StepStrip, BuildSavesAStepSequenceUnderUserSteps)
{
    EditorRig rig;
    rig.addUserSequence ("Snapshots/a", snapshot (120));
    rig.addUserSequence ("Snapshots/b", snapshot (160));
    auto& editor = rig.openEditor();
    auto& strip = editor.getStepStrip();

    rig.combo ("stepCount").setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (strip.getStepCount(), 4);
    EXPECT_EQ (rig.combo ("stepRate").getText(), "1/16");

    // Every step a rest: the processor's message, and the library unchanged.
    const int before = rig.library().size();
    ASSERT_TRUE (click (rig.button ("Build")));
    EXPECT_EQ (editor.getStatusText(), "every step is a rest");
    EXPECT_EQ (rig.library().size(), before);

    strip.setStep (0, "Snapshots/a");
    strip.setStep (2, "Snapshots/b");
    strip.setStep (9, "Snapshots/b"); // beyond the count: not built
    ASSERT_TRUE (click (rig.button ("Build")));
    EXPECT_EQ (editor.getStatusText(), "built User/Steps");
    EXPECT_EQ (editor.getSelectedName(), "User/Steps");

    // Four sixteenths: 125 ms a step, one beat, stepped; rests are silent.
    const auto built = rig.stored ("User/Steps");
    ASSERT_TRUE (built.isValid());
    EXPECT_EQ (built.frames, 4);
    EXPECT_EQ (built.framePeriod, 125.0f);
    EXPECT_EQ (built.beats, 1.0f);
    EXPECT_TRUE (built.isStepped());
    EXPECT_EQ (built.levelAt (0, 10), 120);
    EXPECT_EQ (built.levelAt (1, 10), 0);
    EXPECT_EQ (built.levelAt (2, 10), 160);

    ASSERT_TRUE (click (rig.button ("Build")));
    EXPECT_EQ (editor.getStatusText(), "built User/Steps 2");

    // A step whose sequence has gone fails with the processor's message.
    strip.setStep (1, "Snapshots/gone");
    ASSERT_TRUE (click (rig.button ("Build")));
    EXPECT_EQ (editor.getStatusText(), "cannot read 'Snapshots/gone'");
}

#include "browser/BrowserTestSupport.h"
#include "browser/PresetMenu.h"

namespace
{
using Lines = juce::StringArray;

struct PresetMenuFixture : BrowserFixture
{
    // The menu as the editor's selector opens it, with what its two callbacks saw.
    void open()
    {
        orv::showPresetMenu (*processor, target, [this] { calls.add ("browser"); }, [this] { calls.add ("chosen"); });
        ASSERT_EQ (ui.menus.size(), 1u);
    }

    juce::Component target;
    Lines calls;
};
} // namespace

// Every preset of the store is numbered in bank order, whatever the folders; a bank's
// sub-menu lists its folders sorted by name, then its presets in store order.
TEST_F (PresetMenuFixture, NumbersAllPresetsInBankOrderWithSortedFolderMenus)
{
    writeBank ("First", { "z", "B/y", "a/x", "A/w" });
    writeBank ("Second", { "Solo", "Pads/One", "Pads/Deep/Two" });
    writeBank ("Third", {});
    start();

    open();
    EXPECT_EQ (menuLines (ui.menus.front().menu),
               (Lines { "First >", "  A >", "    4 w", "  B >", "    2 y", "  a >", "    3 x", "  1 z",
                        "Second >", "  Pads >", "    Deep >", "      7 Two", "    6 One", "  5 Solo",
                        "Third > (disabled)", "---", "100001 Preset browser..." }));
    EXPECT_TRUE (ui.menus.front().options.getTargetComponent() == &target);
}

TEST_F (PresetMenuFixture, TicksTheCurrentPresetAndItsBank)
{
    writeBank ("First", { "x" });
    writeBank ("Second", { "Pads/One", "Two" });
    start();

    open();
    EXPECT_EQ (menuLines (ui.menus.front().menu),
               (Lines { "First >", "  1 x", "Second >", "  Pads >", "    2 One", "  3 Two", "---", "100001 Preset browser..." }));
    ui.answerMenu (0);

    ASSERT_TRUE (processor->loadPreset (1, 0));
    open();
    EXPECT_EQ (menuLines (ui.menus.front().menu),
               (Lines { "First >", "  1 x", "Second > (ticked)", "  Pads >", "    2 One (ticked)", "  3 Two", "---",
                        "100001 Preset browser..." }));
}

TEST_F (PresetMenuFixture, AnEmptyStoreOffersOnlyTheBrowser)
{
    start();
    juce::String error;

    while (store().getNumBanks() > 0)
        ASSERT_TRUE (store().deleteBank (0, error)) << error;

    open();
    EXPECT_EQ (menuLines (ui.menus.front().menu), (Lines { "---", "100001 Preset browser..." }));
}

TEST_F (PresetMenuFixture, ResultsLoadOrOpenTheBrowserThenReportTheChoice)
{
    writeBank ("First", { "x" });
    writeBank ("Second", { "Pads/One", "Two" });
    start();

    struct Case
    {
        const char* what;
        int id;
        bool targetGone;
        Lines calls;
        const char* current;
    };

    const Case cases[] = {
        { "a preset", 3, false, { "chosen" }, "Two" },
        { "the browser", 100001, false, { "browser", "chosen" }, "" },
        { "dismissed", 0, false, {}, "" },
        { "beyond the list", 4, false, {}, "" },
        { "target gone", 1, true, {}, "" },
    };

    for (const auto& c : cases)
    {
        processor->loadPreset (-1, -1);
        calls.clear();

        if (c.targetGone)
        {
            auto shortLived = std::make_unique<juce::Component>();
            orv::showPresetMenu (*processor, *shortLived, [this] { calls.add ("browser"); }, [this] { calls.add ("chosen"); });
            shortLived.reset();
        }
        else
        {
            open();
        }

        ui.answerMenu (c.id);

        EXPECT_EQ (calls, c.calls) << c.what;
        EXPECT_EQ (processor->getCurrentPresetName(), c.current) << c.what;
    }
}

// The ids are a snapshot taken when the menu opened; the host refuses a pair the store no
// longer holds, and a moved preset loads whatever now sits at the snapshot's indices.
TEST_F (PresetMenuFixture, AnswersUseTheSnapshotOfWhenTheMenuOpened)
{
    writeBank ("First", { "x", "y" });
    start();

    open();
    juce::String error;
    store().deletePreset (0, 1, error);
    ui.answerMenu (2); // (0, 1): gone
    EXPECT_EQ (processor->getCurrentPresetName(), "");
    EXPECT_EQ (calls, (Lines { "chosen" }));
}

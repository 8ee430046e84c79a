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

// The store can change while the menu is open (another instance's browser). A pick loads the
// preset the menu showed, found again by its bank's name and file and its own name, or nothing
// when that preset is gone; never whatever now stands at the numbers the menu was built with.
TEST_F (PresetMenuFixture, APickAfterTheStoreChangedLoadsThePresetShownOrNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (SharedPresets&)> meanwhile; // through another instance's handle
        int id;
        const char* bank;
        const char* preset;
    };

    const auto deletePreset = [] (const char* bank, const char* name)
    {
        return [bank, name] (SharedPresets& s)
        {
            juce::String error;
            const auto at = s.locatePreset (bank, name);
            ASSERT_TRUE (s.deletePreset (at.first, at.second, error)) << error;
        };
    };

    const auto deleteBank = [] (const char* bank)
    {
        return [bank] (SharedPresets& s)
        {
            juce::String error;

            for (int b = 0; b < s.getNumBanks(); ++b)
            {
                if (s.getBankName (b) == bank)
                {
                    ASSERT_TRUE (s.deleteBank (b, error)) << error;
                    return;
                }
            }

            FAIL() << "no bank " << bank;
        };
    };

    // Menu ids, banks in file order: Alpha/a 1, Bravo/x 2, Bravo/y 3, Bravo/z 4, Charlie/p 5,
    // Charlie/q 6.
    const Case cases[] = {
        { "nothing changed", [] (SharedPresets&) {}, 3, "Bravo", "y" },
        { "a preset before it deleted", deletePreset ("Bravo", "x"), 3, "Bravo", "y" },
        { "its bank moved", deleteBank ("Alpha"), 3, "Bravo", "y" },
        { "it was deleted", deletePreset ("Bravo", "y"), 3, "", "" },
        { "it was renamed",
          [] (SharedPresets& s)
          {
              juce::String error;
              const auto at = s.locatePreset ("Bravo", "y");
              ASSERT_TRUE (s.renamePreset (at.first, at.second, "w", error)) << error;
          },
          3, "", "" },
        { "its bank deleted, another in its place", deleteBank ("Bravo"), 3, "", "" },
        { "the last preset, its bank deleted", deleteBank ("Charlie"), 6, "", "" },
    };

    for (const auto& c : cases)
    {
        writeBank ("Alpha", { "a" });
        writeBank ("Bravo", { "x", "y", "z" });
        writeBank ("Charlie", { "p", "q" });
        start();

        open();
        OrvaneAudioProcessor second; // another instance in the same host: the same store
        c.meanwhile (second.getPresetStore());
        ui.answerMenu (c.id);

        EXPECT_EQ (processor->getCurrentBankName(), juce::String (c.bank)) << c.what;
        EXPECT_EQ (processor->getCurrentPresetName(), juce::String (c.preset)) << c.what;
        EXPECT_EQ (calls, (Lines { "chosen" })) << c.what;

        calls.clear();
        TearDown();
    }
}

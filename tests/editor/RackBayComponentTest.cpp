#include "RackTestSupport.h"

#include "support/DesktopInput.h"
#include "support/FakeUiServices.h"

namespace rack_bay_component_test
{
namespace
{
const char* const defaultChain = "Chorus,Echo,Reverb,Compressor,Limiter";
const char* const allEleven = "Chorus,Echo,Reverb,Waveshaper,Compressor,DjFilter,EQ,Vowel,Exciter,Bass,Limiter";

// A strip over the marker skin, starting from a chain string.
struct RackFixture
{
    explicit RackFixture (const juce::String& chain) : host (chain), editor (host)
    {
        EXPECT_TRUE (editor.resourcesLoaded());
    }

    RackBayComponent& rack() { return editor.rack(); }

    void resync (const juce::String& chain)
    {
        host.chain = FxRack::splitChainString (chain);
        host.calls.clear();
        rack().syncWithRack();
    }

    // Ticks the strip's timer by hand until it stops (or a generous limit passes).
    int tickUntilStopped (int limit = 500)
    {
        int ticks = 0;

        while (rack().isTicking() && ticks < limit)
        {
            rack().timerCallback();
            ++ticks;
        }

        return ticks;
    }

    void press (juce::Point<int> p) { rack().mouseDown (mouseEventAt (rack(), p)); }
    void drag (juce::Point<int> down, juce::Point<int> p) { rack().mouseDrag (dragEventAt (rack(), down, p)); }
    void release (juce::Point<int> down, juce::Point<int> p) { rack().mouseUp (dragEventAt (rack(), down, p)); }

    MarkerSkinFolder skin;
    FakeRackHost host;
    RackTestEditor editor;
};

std::vector<int> slotXs (const RackBayComponent& rack)
{
    std::vector<int> xs;

    for (const auto& s : rack.getSlots())
        xs.push_back (s.x);

    return xs;
}

// Every control of a module with where the default layout puts it.
struct HomeControl
{
    juce::Component* control;
    juce::Rectangle<int> home;
};

std::vector<HomeControl> homeControls (orv::LayoutEditor& editor, const RackModuleLayout& layout)
{
    std::vector<HomeControl> found;
    const auto add = [&] (juce::Component* c, int x, int y, bool centre)
    {
        if (c != nullptr)
            found.push_back ({ c, centre ? c->getBounds().withCentre ({ x, y }) : c->getBounds().withPosition (x, y) });
    };

    for (const auto& t : DefaultLayout::toggles)
        if (layout.toggles.contains (t.slot))
            add (editor.getToggle (t.slot), t.x, t.y, true);

    for (const auto& k : DefaultLayout::knobs)
        if (layout.knobs.contains (k.slot) || layout.alternativeKnobs.contains (k.slot))
            add (editor.getSlider (k.slot), k.x, k.y, true);

    for (const auto& p : DefaultLayout::pickers)
        if (layout.pickers.contains (p.slot))
            add (editor.getPicker (p.slot), p.x, p.y, true);

    for (const auto& c : DefaultLayout::customs)
        if (layout.customs.contains (c.slot))
            add (editor.getCustom (c.slot), c.x, c.y, false);

    return found;
}

int visibleCount (const std::vector<HomeControl>& controls)
{
    return (int) std::count_if (controls.begin(), controls.end(), [] (const HomeControl& c) { return c.control->isVisible(); });
}

// The controls of every module stand at their first panel, offset from home by the panel's
// offset; the controls of absent modules are hidden; of each linked pair one knob shows.
void expectControlsFollowPanels (RackFixture& f)
{
    const auto& slots = f.rack().getSlots();

    for (const auto& layout : rackModuleLayouts)
    {
        const auto controls = homeControls (f.editor, layout);
        const auto first = std::find_if (slots.begin(), slots.end(), [&] (const RackSlot& s) { return s.name == layout.name; });
        const int offset = f.rack().getModuleX (layout.name) - layout.x;

        for (const auto& c : controls)
            EXPECT_EQ (c.control->getBounds(), c.home.translated (offset, 0)) << layout.name;

        if (first == slots.end())
        {
            EXPECT_EQ (visibleCount (controls), 0) << layout.name;
            continue;
        }

        EXPECT_EQ (f.rack().getModuleX (layout.name), first->x) << layout.name;
        EXPECT_EQ (visibleCount (controls), (int) controls.size() - layout.alternativeKnobs.count) << layout.name;
    }
}

juce::Point<int> headerPoint (const RackSlot& slot, int fromLeft) { return { slot.x + fromLeft, 12 }; }
juce::Point<int> closePoint (const RackSlot& slot) { return { slot.x + slot.width - 8, 17 }; }

struct MenuEntry
{
    juce::String text;
    bool enabled;
    std::function<void()> action;
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        entries.push_back ({ it.getItem().text, it.getItem().isEnabled, it.getItem().action });

    return entries;
}
} // namespace

TEST (RackBay, PanelsPackFromTheLeftAndTheStripPansOnlyWhenTheyOverflow)
{
    struct Case
    {
        const char* chain;
        std::vector<int> xs;
        int total, maxScroll;
    };

    const Case cases[] = {
        { "", {}, 40, 0 },
        { defaultChain, { 40, 140, 370, 490, 740 }, 874, 0 },
        { allEleven, { 40, 140, 370, 490, 740, 990, 1100, 1390, 1700, 1874, 2048 }, 2182, 1200 },
        { "Echo,Reverb,DjFilter,Exciter,Bass,Limiter", { 40, 270, 390, 500, 674, 848 }, 982, 0 }, // exactly the view
        { "Echo,Reverb,DjFilter,Exciter,Bass,Limiter,NoSuchModule", { 40, 270, 390, 500, 674, 848 }, 982, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chain);
        RackFixture f (c.chain);
        auto& rack = f.rack();

        EXPECT_EQ (slotXs (rack), c.xs);
        EXPECT_EQ (rack.contentTotal(), c.total);
        EXPECT_EQ (rack.maxScroll(), c.maxScroll);
        EXPECT_EQ (rack.getAddButtonBounds(), juce::Rectangle<int> (c.total, 80, 40, 30));
        EXPECT_EQ (rack.getScrollBar().isVisible(), c.maxScroll > 0);
        EXPECT_EQ (rack.scrollByWheel (wheelOf (0.0f, -1.0f)), c.maxScroll > 0);
        rack.syncWithRack();

        for (const auto& s : rack.getSlots())
            EXPECT_EQ (s.shownX, (float) s.x);

        expectControlsFollowPanels (f);

        // The enable toggle sits in the header's corner.
        for (const auto& s : rack.getSlots())
            EXPECT_EQ (f.editor.getToggle (s.layout->toggles.first)->getBounds().getCentre(), juce::Point<int> (s.x + 10, 451)) << s.name;
    }

    // One more pixel of panels than the view takes makes the strip pannable.
    RackFixture wider ("Echo,Reverb,DjFilter,Exciter,Bass,Limiter");
    wider.resync ("Echo,Reverb,DjFilter,Exciter,Bass,Limiter,Chorus");
    EXPECT_EQ (wider.rack().maxScroll(), 100);
    EXPECT_TRUE (wider.rack().getScrollBar().isVisible());
}

TEST (RackBay, AModuleTwiceInTheChainKeepsOneSetOfControlsOnItsFirstPanel)
{
    RackFixture f ("Echo,Echo");
    ASSERT_EQ (slotXs (f.rack()), (std::vector<int> { 40, 270 }));
    expectControlsFollowPanels (f); // moved once, to the first panel

    f.resync ("Chorus,Echo,Echo");
    EXPECT_EQ (slotXs (f.rack()), (std::vector<int> { 40, 140, 370 }));
    expectControlsFollowPanels (f); // back home, not offset twice

    // Closing the first twin hands the controls to the second.
    f.press (closePoint (f.rack().getSlots()[1]));
    EXPECT_EQ (f.host.calls, juce::StringArray ("remove 1"));
    f.tickUntilStopped();
    EXPECT_EQ (slotXs (f.rack()), (std::vector<int> { 40, 140 }));
    expectControlsFollowPanels (f);
}

TEST (RackBay, TheAddMenuOffersTheAbsentModulesInItsOrderAndAddsByItsItems)
{
    FakeUiServices ui;
    RackFixture f (defaultChain);
    const auto add = f.rack().getAddButtonBounds();
    f.press (add.getCentre());
    ASSERT_EQ (ui.menus.size(), (size_t) 1);
    EXPECT_EQ (ui.menus[0].options.getTargetScreenArea(), f.rack().localAreaToGlobal (add));

    auto entries = entriesOf (ui.menus[0].menu);
    juce::StringArray texts;

    for (const auto& e : entries)
    {
        texts.add (e.text);
        EXPECT_TRUE (e.enabled);
    }

    EXPECT_EQ (texts, juce::StringArray ({ "Waveshaper", "DjFilter", "EQ", "Exciter", "Bass", "Vowel" }));

    // Choosing one appends it, sliding in from the right edge, with every panel drawn from a
    // snapshot until the slide settles.
    entries[0].action();
    EXPECT_EQ (f.host.calls, juce::StringArray ("add Waveshaper"));
    ASSERT_EQ (f.rack().getSlots().size(), (size_t) 6);
    const auto& added = f.rack().getSlots().back();
    EXPECT_EQ (added.name, "Waveshaper");
    EXPECT_EQ (added.x, 874);
    EXPECT_EQ (added.shownX, 1022.0f);
    EXPECT_TRUE (f.rack().isSliding());
    EXPECT_EQ (f.rack().getSnapshotCount(), 6);
    EXPECT_FALSE (f.editor.getToggle (rackModuleLayouts[3].toggles.first)->isVisible());

    EXPECT_GT (f.tickUntilStopped(), 10);
    EXPECT_TRUE (f.rack().isIdle());
    EXPECT_EQ (f.rack().getSnapshotCount(), 0);
    EXPECT_EQ (f.rack().getSlots().back().shownX, 874.0f);
    expectControlsFollowPanels (f);

    // An item answered after the module arrived some other way adds nothing more.
    entries[0].action();
    EXPECT_EQ (f.host.calls.size(), 1);

    // With every module in the chain there is only the disabled note.
    f.resync (allEleven);
    f.press (f.rack().getAddButtonBounds().getCentre());
    ASSERT_EQ (ui.menus.size(), (size_t) 2);
    entries = entriesOf (ui.menus[1].menu);
    ASSERT_EQ (entries.size(), (size_t) 1);
    EXPECT_EQ (entries[0].text, "(all modules already active)");
    EXPECT_FALSE (entries[0].enabled);
}

TEST (RackBay, HitTestTakesHeadersTheAddButtonAndTheBarAndPansOnBareBackgroundOnly)
{
    struct Case
    {
        const char* chain;
        juce::Point<int> point;
        bool taken;
        const char* what;
    };

    const Case cases[] = {
        { defaultChain, { 200, 12 }, true, "the echo's header" },
        { defaultChain, { 150, 15 }, false, "the echo's enable toggle in its header" },
        { defaultChain, { 141, 7 }, false, "the corner of the toggle's square" },
        { defaultChain, { 160, 7 }, true, "the header just right of the square" },
        { defaultChain, { 890, 95 }, true, "the add button" },
        { defaultChain, { 60, 170 }, false, "a panel's background while nothing pans" },
        { allEleven, { 60, 170 }, true, "a panel's background while the strip can pan" },
        { allEleven, { 85, 75 }, false, "a knob" },
        { allEleven, { 135, 100 }, false, "the gap between two panels" },
        { allEleven, { 500, 186 }, true, "the scroll bar" },
        { "", { 200, 100 }, false, "an empty strip" },
        { "", { 60, 95 }, true, "the add button of an empty strip" },
    };

    for (const auto& c : cases)
    {
        RackFixture f (c.chain);
        EXPECT_EQ (f.rack().hitTest (c.point.x, c.point.y), c.taken) << c.what;
    }
}

TEST (RackBay, ACloseCrossRemovesItsModuleAndTheRestCloseUp)
{
    RackFixture f (defaultChain);
    const auto reverb = f.rack().getSlots()[2];
    f.press (closePoint (reverb));

    EXPECT_EQ (f.host.calls, juce::StringArray ("remove 2"));
    EXPECT_TRUE (f.rack().isSliding());
    EXPECT_EQ (f.rack().getSnapshotCount(), 4);
    EXPECT_FALSE (f.editor.getToggle (rackModuleLayouts[0].toggles.first)->isVisible());

    f.tickUntilStopped();
    EXPECT_EQ (slotXs (f.rack()), (std::vector<int> { 40, 140, 370, 620 }));
    expectControlsFollowPanels (f);
    EXPECT_EQ (f.rack().getModuleX ("Reverb"), 370); // its hidden controls stay where they were
}

TEST (RackBay, DroppingAHeaderMovesTheModuleToWhereItLands)
{
    struct Case
    {
        int mouseX;
        const char* expected;
        const char* chainAfter;
    };

    // The echo is grabbed 60 px from its left edge; its centre lies 110 px right of its edge.
    const Case cases[] = {
        { 205, "move 1 1", defaultChain },
        { -2000, "move 1 0", "Echo,Chorus,Reverb,Compressor,Limiter" },
        { 5000, "move 1 4", "Chorus,Reverb,Compressor,Limiter,Echo" },
        { 450, "move 1 2", "Chorus,Reverb,Echo,Compressor,Limiter" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mouseX);
        RackFixture f (defaultChain);
        const auto down = headerPoint (f.rack().getSlots()[1], 60);
        f.press (down);
        EXPECT_EQ (f.rack().getDragIndex(), 1);
        EXPECT_EQ (f.rack().getSnapshotCount(), 5);
        EXPECT_FALSE (f.editor.getToggle (rackModuleLayouts[1].toggles.first)->isVisible());

        f.drag (down, { c.mouseX, 12 });
        f.rack().timerCallback(); // the others ease toward the gap; the drag keeps the timer going
        EXPECT_TRUE (f.rack().isTicking());
        f.release (down, { c.mouseX, 12 });

        EXPECT_EQ (f.host.calls, juce::StringArray (c.expected));
        EXPECT_EQ (f.rack().getDragIndex(), -1);
        EXPECT_TRUE (f.rack().isSliding());
        f.tickUntilStopped();

        juce::StringArray names;

        for (const auto& s : f.rack().getSlots())
            names.add (s.name);

        EXPECT_EQ (names.joinIntoString (","), c.chainAfter);
        EXPECT_EQ (f.host.chain.joinIntoString (","), c.chainAfter);
        expectControlsFollowPanels (f);
    }
}

TEST (RackBay, TheWheelPansByItsLargerDeltaNinetyPixelsAUnitWithinTheContent)
{
    struct Case
    {
        float deltaX, deltaY;
        bool reversed;
        float scroll;
    };

    const Case cases[] = {
        { 0.0f, -1.0f, false, 90.0f },
        { -1.0f, 0.5f, false, 90.0f },           // horizontal is larger
        { 0.5f, -1.0f, false, 90.0f },           // vertical is larger
        { 0.0f, 1.0f, true, 90.0f },             // reversed
        { 0.0f, -50.0f / 256.0f, false, 90.0f * 50.0f / 256.0f }, // one X11 notch
        { 0.0f, -100.0f, false, 1200.0f },       // held at the end
        { 0.0f, 1.0f, false, 0.0f },             // and at the start
    };

    for (const auto& c : cases)
    {
        RackFixture f (allEleven);
        auto& rack = f.rack();
        EXPECT_TRUE (rack.scrollByWheel (wheelOf (c.deltaX, c.deltaY, c.reversed)));
        EXPECT_FLOAT_EQ (rack.getScroll(), c.scroll) << c.deltaX << ", " << c.deltaY;
        EXPECT_TRUE (rack.isPanning());
        EXPECT_EQ (rack.getSlots()[0].shownX, (float) (40 - (int) c.scroll));
        EXPECT_FALSE (f.editor.getToggle (rackModuleLayouts[0].toggles.first)->isVisible());
    }

    // The strip's own wheel handler, and the bar's, pan the same way.
    RackFixture f (allEleven);
    f.rack().mouseWheelMove (mouseEventAt (f.rack(), { 60, 170 }), wheelOf (0.0f, -1.0f));
    EXPECT_FLOAT_EQ (f.rack().getScroll(), 90.0f);
    f.rack().getScrollBar().mouseWheelMove (mouseEventAt (f.rack().getScrollBar(), { 10, 3 }), wheelOf (0.0f, -1.0f));
    EXPECT_FLOAT_EQ (f.rack().getScroll(), 180.0f);
}

TEST (RackBay, APanEndsEightIdleTicksAfterItsLastInputWithTheControlsAtTheirPanels)
{
    RackFixture f (allEleven);
    auto& rack = f.rack();

    // Dragging a panel's bare background pans.
    const juce::Point<int> down (60, 170);
    ASSERT_TRUE (rack.hitTest (down.x, down.y));
    f.press (down);
    f.drag (down, { 20, 170 });
    EXPECT_TRUE (rack.isPanning());
    EXPECT_FLOAT_EQ (rack.getScroll(), 40.0f);

    for (int i = 0; i < 20; ++i)
        rack.timerCallback(); // the button is still down

    EXPECT_TRUE (rack.isPanning());
    f.release (down, { 20, 170 });

    for (int i = 0; i < 7; ++i)
        rack.timerCallback();

    EXPECT_TRUE (rack.isPanning());
    rack.timerCallback();
    EXPECT_FALSE (rack.isPanning());
    EXPECT_FALSE (rack.isTicking());
    EXPECT_EQ (rack.getSnapshotCount(), 0);
    EXPECT_EQ (slotXs (rack)[0], 0);
    expectControlsFollowPanels (f);

    // Removing modules while panned clamps the scroll.
    for (int i = 0; i < 7; ++i)
    {
        f.press (closePoint (rack.getSlots().back()));
        f.tickUntilStopped();
    }

    EXPECT_EQ (rack.maxScroll(), 0);
    EXPECT_EQ (rack.getScroll(), 0.0f);
    EXPECT_EQ (slotXs (rack), (std::vector<int> { 40, 140, 370, 490 }));
    expectControlsFollowPanels (f);
}

TEST (RackBay, TheStripSettingItsOwnBarStartsNoPanButTheUsersBarDoes)
{
    RackFixture f (allEleven);
    auto& bar = f.rack().getScrollBar();
    EXPECT_EQ (bar.getRangeLimit(), juce::Range<double> (0.0, 2222.0));
    EXPECT_EQ (bar.getCurrentRange(), juce::Range<double> (0.0, 1022.0));

    f.rack().syncWithRack();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (f.rack().isPanning());

    bar.setCurrentRangeStart (300.0); // as a drag of the thumb does
    EXPECT_TRUE (dispatchUntil ([&] { return f.rack().isPanning(); }));
    EXPECT_FLOAT_EQ (f.rack().getScroll(), 300.0f);
    EXPECT_EQ (slotXs (f.rack())[0], 40); // the panels move only when the pan ends
    EXPECT_EQ (f.rack().getSlots()[0].shownX, -260.0f);
}

TEST (RackBay, AResyncEndsASlideAtOnceAndAStaleChainIsResyncedNotActedOn)
{
    FakeUiServices ui;
    RackFixture f (defaultChain);
    f.press (f.rack().getAddButtonBounds().getCentre());
    entriesOf (ui.menus[0].menu)[0].action();
    f.rack().timerCallback();
    f.rack().timerCallback();
    ASSERT_TRUE (f.rack().isSliding());

    f.rack().syncWithRack();
    EXPECT_TRUE (f.rack().isIdle());
    EXPECT_FALSE (f.rack().isTicking());
    EXPECT_EQ (f.rack().getSnapshotCount(), 0);
    EXPECT_EQ (f.rack().getSlots().back().shownX, 874.0f);
    expectControlsFollowPanels (f);

    // The chain changed elsewhere (a preset) and the strip has not heard yet: a close or a
    // drop resynchronises instead of removing or moving whatever sits at that position now.
    f.host.chain = FxRack::splitChainString ("Limiter,Chorus");
    f.host.calls.clear();
    f.press (closePoint (f.rack().getSlots()[0]));
    EXPECT_TRUE (f.host.calls.isEmpty());
    EXPECT_EQ (slotXs (f.rack()), (std::vector<int> { 40, 174 }));
    expectControlsFollowPanels (f);

    const auto down = headerPoint (f.rack().getSlots()[0], 60);
    f.press (down);
    f.host.chain = FxRack::splitChainString ("Chorus");
    f.drag (down, { 400, 12 });
    f.release (down, { 400, 12 });
    EXPECT_TRUE (f.host.calls.isEmpty());
    EXPECT_TRUE (f.rack().isIdle());
    EXPECT_EQ (slotXs (f.rack()), (std::vector<int> { 40 }));
    expectControlsFollowPanels (f);
}

// The chain changed elsewhere (a preset, a restored state) while the add menu was open and the
// strip has not heard yet: a pick resynchronises first, so it never adds a module the chain
// already holds, and the panels it slides in beside are the chain's.
TEST (RackBay, AnAddPickedAfterTheChainChangedElsewhereResyncsFirst)
{
    struct Case
    {
        const char* what;
        const char* chainMeanwhile;
        const char* picked;
        juce::StringArray calls;
        const char* chainAfter;
    };

    const Case cases[] = {
        { "the picked module arrived meanwhile", "Chorus,Waveshaper", "Waveshaper", juce::StringArray(), "Chorus,Waveshaper" },
        { "another module arrived meanwhile", "Chorus,Bass", "Waveshaper", juce::StringArray ("add Waveshaper"), "Chorus,Bass,Waveshaper" },
    };

    for (const auto& c : cases)
    {
        FakeUiServices ui;
        RackFixture f (defaultChain);
        f.press (f.rack().getAddButtonBounds().getCentre());
        ASSERT_EQ (ui.menus.size(), (size_t) 1);

        f.host.chain = FxRack::splitChainString (c.chainMeanwhile);

        for (const auto& e : entriesOf (ui.menus[0].menu))
            if (e.text == c.picked)
                e.action();

        f.tickUntilStopped();
        EXPECT_EQ (f.host.calls, c.calls) << c.what;
        EXPECT_EQ (f.host.chain.joinIntoString (","), juce::String (c.chainAfter)) << c.what;

        juce::StringArray shown;

        for (const auto& s : f.rack().getSlots())
            shown.add (s.name);

        EXPECT_EQ (shown.joinIntoString (","), juce::String (c.chainAfter)) << c.what;
        EXPECT_TRUE (f.rack().isIdle()) << c.what;
        expectControlsFollowPanels (f);
    }
}

TEST (RackBay, ClosingTheEditorMidSlideMidDragOrWithTheMenuOpenLeavesNothingBehind)
{
    FakeUiServices ui;

    {
        RackFixture f (defaultChain);
        f.press (closePoint (f.rack().getSlots()[0]));
        f.rack().timerCallback();
        ASSERT_TRUE (f.rack().isSliding());
    }

    {
        RackFixture f (allEleven);
        const auto down = headerPoint (f.rack().getSlots()[1], 60);
        f.press (down);
        f.drag (down, { 600, 12 });
        ASSERT_EQ (f.rack().getDragIndex(), 1);
    }

    {
        RackFixture f (allEleven);
        ASSERT_TRUE (f.rack().scrollByWheel (wheelOf (0.0f, -3.0f)));
    }

    std::function<void()> lateChoice;

    {
        RackFixture f (defaultChain);
        f.press (f.rack().getAddButtonBounds().getCentre());
        lateChoice = entriesOf (ui.menus.back().menu)[0].action;
    }

    lateChoice(); // the strip is gone: the item does nothing
}

TEST (RackBay, HeadersAndThePanelsBackgroundsDrawOnlyWhereThePanelsAre)
{
    // The marker skin's rail is one solid colour: left out, so what lies under it shows.
    markers::SkinOptions noRail;
    noRail.missing = { SkinImage::rackRail };
    MarkerSkinFolder skin (noRail);
    FakeRackHost host (defaultChain);
    RackTestEditor editor (host);
    ASSERT_TRUE (editor.resourcesLoaded());
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    // Idle: the editor draws the echo's background (the marker panel is 100 px wide), the
    // strip its header in the echo's colour, with the enable toggle showing through.
    EXPECT_EQ (markers::frameAt (image, { 200, 600 }), (markers::Frame { SkinImage::firstFxPanel + 1, 0 }));
    const auto header = juce::Colour ((float) 208 / 360.0f, 0.7f, 0.45f, (juce::uint8) 255);
    EXPECT_EQ (image.getPixelAt (300, 436 + 12), header);
    EXPECT_EQ (markers::frameAt (image, { 150, 451 }).strip, SkinImage::power);

    // Panning: panels come from their snapshots, headers included, at the panned place.
    host.chain = FxRack::splitChainString (allEleven);
    editor.rack().syncWithRack();
    ASSERT_TRUE (editor.rack().scrollByWheel (wheelOf (0.0f, -1.0f)));
    image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (300 - 90, 436 + 12), header);
    EXPECT_EQ (markers::frameAt (image, { 200 - 90, 600 }), (markers::Frame { SkinImage::firstFxPanel + 1, 0 }));
    EXPECT_FALSE (editor.getToggle (rackModuleLayouts[1].toggles.first)->isVisible());
    EXPECT_EQ (markers::frameAt (image, { 150 - 90, 451 }).strip, SkinImage::power); // drawn in the snapshot
}

TEST (RackBayDesktop, TheRealAddMenuGoesWithTheStripThatOpenedIt)
{
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    {
        // On the screen with the focus, as in a host: JUCE closes a menu by itself once no
        // window of the process has the focus.
        RackFixture f (defaultChain);
        f.editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        f.editor.setVisible (true);
        f.editor.toFront (true);
        ASSERT_TRUE (dispatchUntil ([&] { return f.editor.isShowing() && f.editor.getPeer() != nullptr; }));

        // On a loaded machine the window manager can hand the focus over late, and the menu
        // then closes by itself at once: wait for the focus, and press again if that happened
        // (the moment after the menu shows is only a chance for it to close).
        auto menuShown = [&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore + 1; };

        for (waiting::Deadline deadline; ! menuShown() && ! deadline.passed();)
        {
            desktop::bringToFront (f.editor, deadline.remainingMs());
            f.press (f.rack().getAddButtonBounds().getCentre());
            EXPECT_TRUE (f.rack().isMenuOpen());
            dispatchUntil (menuShown, deadline.remainingMs());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        }

        ASSERT_TRUE (menuShown()) << "the menu closed by itself";
    }

    EXPECT_TRUE (dispatchUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == windowsBefore; }));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}
} // namespace rack_bay_component_test

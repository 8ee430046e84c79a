#include "browser/BrowserTestSupport.h"
#include "browser/PresetManagerWindow.h"
#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/UiServices.h"
#include "support/DesktopInput.h"
#include "support/ReviewRenders.h"

// The window on the test display (suites ending in "Desktop" run one at a time).

namespace
{
using Lines = juce::StringArray;

struct PresetManagerWindowDesktop : BrowserFixture
{
    void show (PresetManagerWindow& window)
    {
        window.setVisible (true);
        window.toFront (true);

        // The window manager has taken the window in and shows it. The frame it puts round it
        // is no sign of that: JUCE may learn it late, or never.
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && desktop::isMapped (window); }));
    }
};

juce::Component* modalComponent()
{
    BrowserFixture::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    return juce::Component::getCurrentlyModalComponent();
}
} // namespace

TEST_F (PresetManagerWindowDesktop, OpensCentredAtItsSizeAndKeepsItsLimits)
{
    writeBank ("Mine", { "Lead" });
    start();
    PresetManagerWindow window (*processor);

    EXPECT_EQ (window.getName(), "Preset Manager");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isVisible()); // the opener shows it
    EXPECT_EQ (window.getContentComponent(), &window.getBrowser());
    EXPECT_EQ (window.getWidth(), 560);
    EXPECT_EQ (window.getHeight(), 600);
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xff141e2c));

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (std::abs (window.getBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_LE (std::abs (window.getBounds().getCentreY() - screen.getCentreY()), 1);

    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 480);
    EXPECT_EQ (limits->getMinimumHeight(), 420);
    EXPECT_EQ (limits->getMaximumWidth(), 4096);
    EXPECT_EQ (limits->getMaximumHeight(), 4096);

    show (window);

    // The limits hold for the browser; the system's title bar and border come on top. Asked
    // again while the window manager may still be answering the window's first showing with the
    // size it had then.
    const auto browserIs = [&window] (int w, int h)
    {
        return window.getBrowser().getWidth() == w && window.getBrowser().getHeight() == h;
    };
    EXPECT_TRUE (desktop::askUntil ([&browserIs] { return browserIs (480, 420); },
                                    [&window] { window.setBoundsConstrained (window.getBounds().withSize (100, 100)); }))
        << window.getBrowser().getBounds().toString();
    EXPECT_EQ (window.getBrowser().getLocalBounds(), window.getLocalBounds());
}

// The window manager may announce its frame after the window's last move or resize, and JUCE
// then tells the window nothing. The window's smallest is the same all the same, whether the
// window manager sizes it (as when a person drags its corner) or the window itself: the
// content's minimum.
TEST_F (PresetManagerWindowDesktop, AFrameAnnouncedLateLeavesItsSmallestTheContentsMinimum)
{
    start();
    PresetManagerWindow window (*processor);
    ASSERT_TRUE (desktop::remakeWithoutFrame (window)); // the test announces one itself
    show (window);
    ASSERT_TRUE (desktop::waitUntilPainted (window));

    // Shown and painted, the window has had its last move: the frame comes after it.
    ASSERT_TRUE (window.getPeer()->getFrameSize().isEmpty());
    const juce::BorderSize<int> frame (24, 3, 5, 4);
    ASSERT_TRUE (desktop::announceFrame (window, frame));
    EXPECT_TRUE (pumpUntil ([&window] { return window.getConstrainer()->getMinimumWidth() == 480 + 7; }));
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), 420 + 29);
    EXPECT_FALSE (window.getSizeLimits().isLookingForFrame());

    const auto browserIs = [&window] (int w, int h)
    {
        return window.getBrowser().getWidth() == w && window.getBrowser().getHeight() == h;
    };
    const auto sizeTo = [&window] (int w, int h) { window.setBoundsConstrained (window.getBounds().withSize (w, h)); };
    const auto id = juce::String (desktop::nativeWindow (window));

    EXPECT_TRUE (desktop::askUntil ([&browserIs] { return browserIs (480, 420); },
                                    [&id] { desktop::runTool ({ "xdotool", "windowsize", id, "100", "100" }); }))
        << "by the window manager: " << window.getBrowser().getBounds().toString();

    ASSERT_TRUE (desktop::askUntil ([&browserIs] { return browserIs (560, 600); }, [&sizeTo] { sizeTo (560, 600); }));
    EXPECT_TRUE (desktop::askUntil ([&browserIs] { return browserIs (480, 420); }, [&sizeTo] { sizeTo (100, 100); }))
        << "by the window: " << window.getBrowser().getBounds().toString();
}

// Closing hides the same window; showing it again rebuilds the tree from the store (which
// other instances may have changed) with the openness and scroll position it had.
TEST_F (PresetManagerWindowDesktop, CloseHidesAndShowingAgainRebuildsKeepingOpenness)
{
    juce::StringArray many { "Pads/Warm", "Keys/Soft" };

    for (int i = 0; i < 30; ++i)
        many.add ("Lots/Item " + juce::String (i));

    writeBank ("Mine", many);
    start();
    PresetManagerWindow window (*processor);
    int changes = 0;
    window.onPresetsChanged = [&] { ++changes; };
    show (window);

    auto& shown = window.getBrowser();
    const auto findRow = [&] (const juce::String& name) -> PmItem*
    {
        std::function<PmItem* (juce::TreeViewItem*)> search = [&] (juce::TreeViewItem* parent) -> PmItem*
        {
            for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
            {
                if (auto* row = dynamic_cast<PmItem*> (parent->getSubItem (i)); row != nullptr && row->getName() == name)
                    return row;

                if (auto* found = search (parent->getSubItem (i)))
                    return found;
            }

            return nullptr;
        };
        return search (shown.getTree().getRootItem());
    };

    findRow ("Keys")->setOpen (false);
    pump (50);
    shown.getTree().getViewport()->setViewPosition (0, 120);
    const int scroll = shown.getTree().getViewport()->getViewPositionY();
    ASSERT_GT (scroll, 0);

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());

    juce::String error;
    ASSERT_GE (store().ensureBank ("Later", userPresets(), error), 0) << error; // another instance's bank

    show (window);
    EXPECT_NE (findRow ("Later"), nullptr);
    ASSERT_NE (findRow ("Keys"), nullptr);
    EXPECT_FALSE (findRow ("Keys")->isOpen());
    EXPECT_TRUE (findRow ("Pads")->isOpen());
    EXPECT_EQ (shown.getTree().getViewport()->getViewPositionY(), scroll);

    // The window passes the browser's changes on.
    shown.loadPreset (0, 0);
    EXPECT_EQ (changes, 1);
}

// Closing the editor deletes the window whatever is open over it; the answers that come
// afterwards find nothing to act on.
TEST_F (PresetManagerWindowDesktop, DeletedWithJucesDialogsOpenThenAnsweredDoesNothing)
{
    writeBank ("Mine", { "Lead", "Pads/Warm" });
    start();
    orv::UiServices juceServices; // the plug-in's own dialogs, not the test's
    const orv::ScopedUiServices useJuce (juceServices);

    struct Case
    {
        const char* what;
        std::function<void (PresetManagerComponent&)> open;
        int answer;
    };

    const Case cases[] = {
        { "delete confirmation", [] (PresetManagerComponent& b) { b.confirmDeletePreset (0, 0, "Lead"); }, 1 },
        { "new bank prompt", [] (PresetManagerComponent& b) { b.showNewBankDialog(); }, 1 },
        { "import chooser", [] (PresetManagerComponent& b) { b.chooseImportFiles(); }, 0 },
        { "message box", [] (PresetManagerComponent& b) { b.savePreset ("/"); }, 1 },
    };

    for (const auto& c : cases)
    {
        auto window = std::make_unique<PresetManagerWindow> (*processor);
        show (*window);
        c.open (window->getBrowser());
        auto* dialog = modalComponent();
        ASSERT_NE (dialog, nullptr) << c.what;
        const juce::Component::SafePointer<juce::Component> safeDialog (dialog);

        window.reset();
        pump (50);

        if (safeDialog != nullptr)
            safeDialog->exitModalState (c.answer);

        pump (200);
        EXPECT_EQ (storedPresets ("Mine"), (Lines { "Lead", "Pads/Warm" })) << c.what;
        EXPECT_EQ (reread()->getNumBanks(), 1) << c.what;
    }

    // The row menu, dismissed after the window went.
    auto window = std::make_unique<PresetManagerWindow> (*processor);
    show (*window);
    window->getBrowser().showItemMenu (*dynamic_cast<PmItem*> (window->getBrowser().getTree().getRootItem()->getSubItem (0)));
    pump (100);
    window.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
    EXPECT_EQ (storedPresets ("Mine"), (Lines { "Lead", "Pads/Warm" }));
}

// Renders for a person to look at: the browser over the factory banks the build makes and two
// user banks, in the skin's typeface, with a selection, the current preset, a search and an
// open rename.
TEST_F (PresetManagerWindowDesktop, RendersTheBrowserForReview)
{
    const ScopedResourceRoots bundle (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp / "user");
    writeBank ("My Presets", { "Init", "Leads/Glass Choir", "Leads/Robot Talk", "Pads/Warm Breath",
                               "Pads/Evening/Slow Swell", "Bass/Sub Growl" }, { "Sketches" });
    writeBank ("Live Set", { "Opener", "Verse Vocoder", "Chorus Stack", "Outro Whisper" });
    start();
    OrvaneAudioProcessorEditor editor (*processor); // loads the skin's typeface
    PresetManagerWindow window (*processor);
    show (window);
    auto& shown = window.getBrowser();

    const auto mine = bankNamed ("My Presets");
    ASSERT_GE (mine, 0);
    ASSERT_TRUE (processor->loadPreset (mine, store().indexOfPreset (mine, "Pads/Warm Breath")));
    ASSERT_NE (shown.selectPresetItem (mine, "Leads/Robot Talk"), nullptr);
    shown.updatePathField();
    shown.repaint();
    pump (100);
    savePng (shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f), "preset-browser.png");
    shown.getTree().getViewport()->setViewPosition (0, 0);
    pump (100);
    savePng (shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f), "preset-browser-top.png");

    shown.getSearchBox().setText ("pad", true);
    pump (100);
    ASSERT_NE (shown.selectFolderItem (mine, "Pads/Evening"), nullptr);
    shown.beginRename (shown.selectPresetItem (mine, "Pads/Warm Breath"));
    pump (100);
    savePng (shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f), "preset-browser-search.png");

    // No child sticks out of the browser or overlaps another.
    const auto children = shown.getChildren();

    for (auto* child : children)
    {
        EXPECT_TRUE (shown.getLocalBounds().contains (child->getBounds())) << child->getName();

        for (auto* other : children)
        {
            if (other != child)
            {
                EXPECT_FALSE (child->getBounds().intersects (other->getBounds()))
                    << child->getBounds().toString() << " and " << other->getBounds().toString();
            }
        }
    }

    // At the smallest size the window allows, the hint fits at no less than the scale it may
    // shrink to.
    shown.endRename (false);
    window.setBoundsConstrained (window.getBounds().withSize (100, 100));
    pump (100);
    savePng (shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f), "preset-browser-smallest.png");

    const auto& hint = shown.getHintLabel();
    EXPECT_LE (hint.getFont().getStringWidthFloat (hint.getText()) * 0.7f, (float) hint.getWidth());

    // JUCE squeezes a button's text that does not fit; here it never has to by more than a tenth.
    for (const auto* text : { "Load", "New Folder", "New Bank", "Import...", "Export...", "Delete", "Save" })
    {
        auto* button = shown.findButton (text);
        const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
        const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + button->getHeight() / 4);
        EXPECT_LE (font.getStringWidthFloat (text) * 0.9f, (float) (button->getWidth() - 2 * indent)) << text;
    }
}

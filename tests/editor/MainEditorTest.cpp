/*
 * Tests the main editor: its header of four name selectors, the arrows and menus that change the
 * processor's analyzer, voice, sequence and preset, the dimming of the sequence controls, the rack
 * order and the error face shown without a skin. Each test opens an editor on a MainEditorRig and
 * changes the processor directly or through the editor. It then calls timerCallback or an editor
 * method and compares the processor's names or rig.shown(). MenuEntry turns a juce::PopupMenu into
 * a plain tree of values, so a whole menu can be checked with one EXPECT_EQ and printed readably
 * when it differs.
 */
#include "MainEditorRig.h"

#include "editor/DefaultLayout.h"
#include "editor/RackBayComponent.h"
#include "engine/ParamIndex.h"

#include <functional>

namespace
{
// One menu item as a person sees it; a sub-menu lists its items.
struct MenuEntry
{
    juce::String text;
    int id = 0;
    bool enabled = true, ticked = false, separator = false;
    // Items of a sub-menu, in menu order; empty for a plain item or a separator.
    std::vector<MenuEntry> sub;

    // Compares every field, and sub-menus recursively through vector equality. A tick, an enabled
    // flag or an id that differs anywhere in the tree therefore fails the check.
    bool operator== (const MenuEntry& o) const
    {
        return text == o.text && id == o.id && enabled == o.enabled && ticked == o.ticked && separator == o.separator
            && sub == o.sub;
    }
};

// Lets gtest print a mismatch. A separator prints as "----" and other entries as text and "#id",
// followed by "(off)" or "(ticked)" and any sub-items in brackets; item ("Bark 24", 1, true)
// prints "Bark 24 #1 (ticked)".
std::ostream& operator<< (std::ostream& out, const MenuEntry& e)
{
    out << (e.separator ? juce::String ("----") : e.text + " #" + juce::String (e.id)) << (e.enabled ? "" : " (off)")
        << (e.ticked ? " (ticked)" : "");

    if (! e.sub.empty())
    {
        out << " [";

        for (const auto& s : e.sub)
            out << s << "; ";

        out << "]";
    }

    return out;
}

// Walks one level with MenuItemIterator and calls itself on each item's subMenu, so nested menus
// become nested entries.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Aggregate order follows the fields: text, id, enabled, ticked, separator, then an empty
        // sub filled just below.
        MenuEntry e { item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator, {} };

        if (item.subMenu != nullptr)
            e.sub = entriesOf (*item.subMenu);

        entries.push_back (e);
    }

    return entries;
}

// A plain enabled item, unticked unless asked; folder gives id 0, and separator gives empty text
// with only the separator flag set.
MenuEntry item (const char* text, int id, bool ticked = false) { return { text, id, true, ticked, false, {} }; }
MenuEntry folder (const char* text, std::vector<MenuEntry> items) { return { text, 0, true, false, false, std::move (items) }; }
MenuEntry separator() { return { {}, 0, true, false, true, {} }; }

// Voice menu ids in the tests below are this library index plus one.
int voiceIndex (OrvaneAudioProcessor& p, const juce::String& name) { return p.getVoiceLibrary().findVoice (name); }
} // namespace

TEST (MainEditor, TheHeaderShowsEachNameWithoutItsFoldersAtTheNextTick)
{
    MainEditorRig rig;
    auto& p = *rig.processor;
    auto& editor = rig.open();
    // Filled by the "a preset in a folder" step and read by later steps, so those steps rely on
    // running in array order.
    std::pair<int, int> warmChoir;

    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::array<const char*, 4> shown; // analyzer, voice, sequence, preset
    };

    // The steps build on each other's state. Folders are cut from what is shown: a voice also
    // loses its analyzer's prefix, and a name without it shows whole. " *" marks a preset changed
    // since it was loaded or marked.
    const Step steps[] = {
        { "as opened", [] {}, { "Modern/Bark 24", "Precise", "(none)", "(no preset)" } },
        { "a voice without the analyzer's prefix", [&] { ASSERT_TRUE (p.loadVoice ("Plain Voice")); },
          { "Modern/Bark 24", "Plain Voice", "(none)", "(no preset)" } },
        { "a voice with it", [&] { ASSERT_TRUE (p.loadVoice ("Modern/Bark 24/Soft")); },
          { "Modern/Bark 24", "Soft", "(none)", "(no preset)" } },
        { "a snapshot", [&] { ASSERT_TRUE (p.loadSequence ("Snapshots/2026-01-02 10-11-12")); },
          { "Modern/Bark 24", "Soft", "2026-01-02 10-11-12", "(no preset)" } },
        { "a sequence without a folder", [&] { ASSERT_TRUE (p.loadSequence ("Beta")); },
          { "Modern/Bark 24", "Soft", "Beta", "(no preset)" } },
        { "a preset in a folder",
          [&]
          {
              warmChoir = rig.addPreset ("Pads/Warm Choir");
              ASSERT_TRUE (p.loadPreset (warmChoir.first, warmChoir.second));
          },
          { "Modern/Bark 24", "Soft", "Beta", "Warm Choir" } },
        { "the preset modified", [&] { rig.setParameter (ParamIndex::vocAtt, 0.9f); },
          { "Modern/Bark 24", "Soft", "Beta", "Warm Choir *" } },
        { "the preset saved", [&] { p.markCurrentPreset (warmChoir.first, warmChoir.second); },
          { "Modern/Bark 24", "Soft", "Beta", "Warm Choir" } },
        { "another analyzer", [&] { ASSERT_TRUE (p.loadAnalyzer ("Classic/Studio 16")); },
          { "Classic/Studio 16", "Soft", "Beta", "Warm Choir *" } },
        { "an analyzer with no voice", [&] { ASSERT_TRUE (p.loadAnalyzer ("Lab/Deep/Fine 8")); },
          { "Lab/Deep/Fine 8", "(none)", "Beta", "Warm Choir *" } },
        { "no preset", [&] { ASSERT_TRUE (p.loadPreset (-1, -1)); },
          { "Lab/Deep/Fine 8", "(none)", "Beta", "(no preset)" } },
    };

    for (const auto& step : steps)
    {
        // Captured before the change, so the first check proves the header stays stale until the
        // tick.
        const auto before = rig.shown();
        step.change();

        // Only the timer brings a change made elsewhere into the header.
        EXPECT_EQ (rig.shown(), before) << step.what;
        editor.timerCallback();

        // step.shown holds C strings; the copy into juce::String lets the arrays compare and print
        // as the rig's texts.
        const std::array<juce::String, 4> expected { step.shown[0], step.shown[1], step.shown[2], step.shown[3] };
        EXPECT_EQ (rig.shown(), expected) << step.what;
    }
}

TEST (MainEditor, WithoutAnalyzersEveryNameIsNoneAndTheArrowsAndMenusHoldOnlyCommands)
{
    // No banks and no user sequences are written, so every library is empty.
    MainEditorRig rig (false);
    auto& editor = rig.open();
    const std::array<juce::String, 4> none { "(none)", "(none)", "(none)", "(no preset)" };
    EXPECT_EQ (rig.shown(), none);

    // Both directions of every arrow are tried; with nothing listed none may change a name.
    for (const int delta : { -1, 1 })
    {
        editor.stepAnalyzer (delta);
        editor.stepVoice (delta);
        editor.stepSequence (delta);
    }

    EXPECT_EQ (rig.shown(), none);

    // (JUCE drops a separator that would open a menu.)
    EXPECT_EQ (entriesOf (editor.buildAnalyzerMenu()), (std::vector<MenuEntry> { item ("Rescan banks", 100000) }));
    // The voice menu holds one disabled item with id -1 and no commands.
    EXPECT_EQ (entriesOf (editor.buildVoiceMenu()),
               (std::vector<MenuEntry> { { "(no voice built for this analyzer)", -1, false, false, false, {} } }));
    EXPECT_EQ (entriesOf (editor.buildSequenceMenu()),
               (std::vector<MenuEntry> { item ("Open sequence window...", 100001), item ("Rescan banks", 100000) }));
}

TEST (MainEditor, TicksDimTheSequenceControlsWhileTheInputIsLiveAndFollowTheChain)
{
    MainEditorRig rig;
    auto& editor = rig.open();
    // -1 before any tick is neither of the states 0 (not dimmed) and 1 (dimmed) that a tick sets.
    EXPECT_EQ (editor.getDimState(), -1);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 100);

    // The "SeqSync" toggle and the two speed knobs; "SeqTrigger" has no control here.
    auto* seqSync = editor.getToggle (5);
    auto* seqSpeed = editor.getSlider (29);
    auto* seqSyncSpeed = editor.getSlider (30);
    const std::vector<juce::Component*> sequenceControls { seqSync, seqSpeed, seqSyncSpeed };

    // Counts as dimmed only when the component looks dimmed and takes no clicks for itself or its
    // children. The flags start true, so a query that sets neither reads as not dimmed.
    const auto dimmed = [&] (juce::Component* c)
    {
        bool self = true, children = true;
        c->getInterceptsMouseClicks (self, children);
        return isDimmed (*c) && ! self && ! children;
    };

    // A knob drawn on its own: its opaque centre shows the opacity it is drawn at.
    const auto centreAlpha = [] (juce::Component* knob)
    {
        // Made visible so the snapshot draws it; the alpha at the centre is then the opacity the
        // knob is painted with.
        knob->setVisible (true);
        return knob->createComponentSnapshot (knob->getLocalBounds()).getPixelAt (knob->getWidth() / 2, knob->getHeight() / 2).getAlpha();
    };

    // 0, 1, 0 alternates live and not live, so every tick must flip the dim state and EXPECT_NE
    // holds each time.
    for (const float source : { 0.0f, 1.0f, 0.0f })
    {
        rig.setParameter (ParamIndex::vocSource, source);
        const auto before = editor.getDimState();
        editor.timerCallback();
        const bool live = source < 0.5f;
        EXPECT_NE (before, editor.getDimState()) << source;
        EXPECT_EQ (editor.getDimState(), live ? 1 : 0);

        for (auto* c : sequenceControls)
            EXPECT_EQ (dimmed (c), live) << source;

        for (auto* knob : { seqSpeed, seqSyncSpeed })
            EXPECT_NEAR (centreAlpha (knob), live ? 82 : 255, 1) << source;

        // Slider 28 lies outside the sequence group and must stay usable either way.
        EXPECT_FALSE (dimmed (editor.getSlider (28))) << "the input gain stays"; // "VocInGain"
    }

    // A preset with another chain: the next tick sees the new order.
    EXPECT_EQ (editor.getCachedRackOrder(), "Chorus,Echo,Reverb,Compressor,Limiter");
    // The chain is stored under "__FX_CHAIN__" in the preset's values; loading changes the
    // processor's chain, but the cached order waits for a tick.
    const auto preset = rig.addPreset ("Short Chain", "Echo,Limiter");
    ASSERT_TRUE (rig.processor->loadPreset (preset.first, preset.second));
    EXPECT_EQ (editor.getCachedRackOrder(), "Chorus,Echo,Reverb,Compressor,Limiter");
    editor.timerCallback();
    EXPECT_EQ (editor.getCachedRackOrder(), "Echo,Limiter");
    ASSERT_NE (editor.getRackStrip(), nullptr);
    ASSERT_EQ (editor.getRackStrip()->getSlots().size(), (size_t) 2);
    EXPECT_EQ (editor.getRackStrip()->getSlots()[0].name, "Echo");
    EXPECT_EQ (editor.getRackStrip()->getSlots()[1].name, "Limiter");
}

TEST (MainEditor, ArrowsWrapBothWaysAndStartFromTheFirstWhenTheCurrentIsNotListed)
{
    MainEditorRig rig;
    auto& p = *rig.processor;
    auto& editor = rig.open();

    struct Step
    {
        std::function<void()> press;
        const char* analyzer;
        const char* voice;
        const char* sequence;
    };

    // The rig starts at Modern/Bark 24 with Precise and no sequence. -1 from the first analyzer
    // wraps to the last, Lab/Deep/Fine 8, which has no voice, so voice steps do nothing. +1 from
    // the last wraps to Modern/Bark 24 and restores Precise. The voices of Bark 24 run Soft,
    // Precise, Plain Voice: from Precise, +1 gives Plain Voice and +1 again wraps to Soft. With no
    // sequence, either arrow picks the first, Beta.
    const Step steps[] = {
        { [&] { editor.stepAnalyzer (-1); }, "Lab/Deep/Fine 8", "", "" },
        { [&] { editor.stepVoice (1); }, "Lab/Deep/Fine 8", "", "" }, // no voice for it: nothing
        { [&] { editor.stepVoice (-1); }, "Lab/Deep/Fine 8", "", "" },
        { [&] { editor.stepAnalyzer (1); }, "Modern/Bark 24", "Modern/Bark 24/Precise", "" },
        { [&] { editor.stepVoice (1); }, "Modern/Bark 24", "Plain Voice", "" },
        { [&] { editor.stepVoice (1); }, "Modern/Bark 24", "Modern/Bark 24/Soft", "" },
        { [&] { editor.stepVoice (-1); }, "Modern/Bark 24", "Plain Voice", "" },
        { [&] { editor.stepAnalyzer (1); }, "Classic/Studio 16", "Classic/Studio 16/Soft", "" },
        { [&] { editor.stepSequence (-1); }, "Classic/Studio 16", "Classic/Studio 16/Soft", "Beta" }, // none: the first
        { [&] { editor.stepSequence (-1); }, "Classic/Studio 16", "Classic/Studio 16/Soft", "Snapshots/2026-01-02 10-11-12" },
        { [&] { editor.stepSequence (1); }, "Classic/Studio 16", "Classic/Studio 16/Soft", "Beta" },
        { [&] { editor.stepSequence (1); }, "Classic/Studio 16", "Classic/Studio 16/Soft", "Lead/Alpha" },
    };

    // The index is streamed so a failure names the step.
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        steps[i].press();
        EXPECT_EQ (p.getCurrentAnalyzerName(), steps[i].analyzer) << i;
        EXPECT_EQ (p.getCurrentVoiceName(), steps[i].voice) << i;
        EXPECT_EQ (p.getCurrentSequenceName(), steps[i].sequence) << i;
    }

    // The header follows each arrow at once.
    EXPECT_EQ (rig.shown()[2], "Alpha");

    // The analyzer and the sequence vanish from the banks: either arrow selects the first.
    writeAnalyzerBank (rig.factory ("Analyzers/Test.orv"), { { "Modern/Bark 24", 4 } });
    juce::String error;
    // After the rescan the processor still names the deleted sequence as current, which is the
    // "not listed" case tested next.
    ASSERT_TRUE (p.getSequenceLibrary().deleteUserSequence ("Lead/Alpha", error)) << error;
    p.rescanLibraries();
    ASSERT_EQ (p.getCurrentSequenceName(), "Lead/Alpha");

    // From a name no longer listed, -1 gives the first entry, Beta, not the last.
    editor.stepSequence (-1);
    EXPECT_EQ (p.getCurrentSequenceName(), "Beta");
    ASSERT_EQ (p.getCurrentAnalyzerName(), "Classic/Studio 16");
    // Classic/Studio 16 was dropped by rewriting the bank with Modern/Bark 24 alone, so -1 again
    // lands on the first.
    editor.stepAnalyzer (-1);
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Modern/Bark 24");

    // Presets step through the store, wrapping.
    const auto first = rig.addPreset ("A");
    rig.addPreset ("Pads/B");
    // With presets A then Pads/B in the store, -1 lands on Pads/B, and +1 from there wraps to A.
    editor.stepPreset (-1);
    EXPECT_EQ (p.getCurrentPresetName(), "Pads/B");
    EXPECT_EQ (rig.shown()[3], "B");
    editor.stepPreset (1);
    EXPECT_EQ (p.getCurrentPresetIndex(), first.second);
    EXPECT_EQ (rig.shown()[3], "A");
}

TEST (MainEditor, MenusListTheLibrariesByFolderAndAnswerThroughTheirHandlers)
{
    MainEditorRig rig;
    auto& p = *rig.processor;
    auto& editor = rig.open();
    // Menu ids are index plus one, so 0 stays free for an answer that chooses nothing.
    const auto soft = voiceIndex (p, "Modern/Bark 24/Soft") + 1, precise = voiceIndex (p, "Modern/Bark 24/Precise") + 1,
               plain = voiceIndex (p, "Plain Voice") + 1;

    // One level of sub-menus by the first segment; the rest of the name stays whole.
    EXPECT_EQ (entriesOf (editor.buildAnalyzerMenu()),
               (std::vector<MenuEntry> { folder ("Modern", { item ("Bark 24", 1, true) }),
                                         folder ("Classic", { item ("Studio 16", 2) }),
                                         folder ("Lab", { item ("Deep/Fine 8", 3) }), separator(),
                                         item ("Rescan banks", 100000) }));

    // The analyzer's own name is left out; a voice without it shows whole.
    EXPECT_EQ (entriesOf (editor.buildVoiceMenu()),
               (std::vector<MenuEntry> { item ("Soft", soft), item ("Precise", precise, true), item ("Plain Voice", plain) }));

    // Names without a folder come first.
    ASSERT_TRUE (p.loadSequence ("Snapshots/2026-01-02 10-11-12"));
    // The snapshot is loaded first so its entry is the ticked one. Beta, having no folder, sits
    // above the folders, and the two commands follow after a separator.
    EXPECT_EQ (entriesOf (editor.buildSequenceMenu()),
               (std::vector<MenuEntry> { item ("Beta", 1), folder ("Lead", { item ("Alpha", 2) }),
                                         folder ("Snapshots", { item ("2026-01-02 10-11-12", 3, true) }), separator(),
                                         item ("Open sequence window...", 100001), item ("Rescan banks", 100000) }));

    // A click on a name box shows its menu at that selector, answered by its handler. Every
    // answer above 0 refreshes the whole header: a change of the preset made just before shows.
    const auto preset = rig.addPreset ("Pads/Warm Choir");
    ASSERT_TRUE (p.loadPreset (preset.first, preset.second));
    // Written into the user folder now, but it reaches the library only through the rescan answer,
    // 100000, checked last.
    writeAnalyzerBank (rig.user ("Analyzers/More.orv"), { { "Extra/One", 4 } });

    // The selector to click, the id the fake menu answers with, and a check of the processor
    // afterwards.
    struct Answer
    {
        SampleBrowserWidget* selector;
        int id;
        std::function<bool()> took;
    };

    // Ids 0 and -1, and ids beyond the list such as 99, 50 or 4 while three analyzers are listed,
    // leave the current name as it was.
    const Answer answers[] = {
        { editor.getAnalyzerSelect(), 2, [&] { return p.getCurrentAnalyzerName() == "Classic/Studio 16"; } },
        { editor.getAnalyzerSelect(), 0, [&] { return p.getCurrentAnalyzerName() == "Classic/Studio 16"; } },
        { editor.getAnalyzerSelect(), 1, [&] { return p.getCurrentAnalyzerName() == "Modern/Bark 24"; } },
        { editor.getAnalyzerSelect(), 4, [&] { return p.getCurrentAnalyzerName() == "Modern/Bark 24"; } },
        { editor.getVoiceSelect(), soft, [&] { return p.getCurrentVoiceName() == "Modern/Bark 24/Soft"; } },
        { editor.getVoiceSelect(), -1, [&] { return p.getCurrentVoiceName() == "Modern/Bark 24/Soft"; } },
        { editor.getVoiceSelect(), 99, [&] { return p.getCurrentVoiceName() == "Modern/Bark 24/Soft"; } },
        { editor.getSequenceSelect(), 1, [&] { return p.getCurrentSequenceName() == "Beta"; } },
        { editor.getSequenceSelect(), 50, [&] { return p.getCurrentSequenceName() == "Beta"; } },
        { editor.getAnalyzerSelect(), 100000, [&] { return p.getVoiceLibrary().findAnalyzer ("Extra/One") >= 0; } },
    };

    // Each round marks the preset saved and ticks, so the header starts at "Warm Choir". It then
    // changes vocAtt without a tick, so " *" can appear only if the answer refreshes the header.
    for (const auto& a : answers)
    {
        p.markCurrentPreset (preset.first, preset.second);
        editor.timerCallback();
        ASSERT_EQ (rig.shown()[3], "Warm Choir");
        // Picks 0.2 when the value is above 0.5 and 0.7 otherwise, so the parameter always moves
        // and the preset counts as modified.
        rig.setParameter (ParamIndex::vocAtt, p.getParameterCache().getParameter (ParamIndex::vocAtt)->getValue() > 0.5f ? 0.2f : 0.7f);

        a.selector->onNameClick();
        ASSERT_EQ (rig.ui.menus.size(), (size_t) 1);
        EXPECT_EQ (rig.ui.menus.front().options.getTargetComponent(), a.selector);
        rig.ui.answerMenu (a.id);
        EXPECT_TRUE (a.took()) << a.id;
        // Every id above 0 refreshes, even 99 and 50, which select nothing; 0 and -1 leave the
        // header as it was.
        EXPECT_EQ (rig.shown()[3], a.id > 0 ? "Warm Choir *" : "Warm Choir") << a.id;
    }

    // Menu answers refresh the whole header: the sequence's rescan brings in a new name.
    rig.addUserSequence ("Late");
    // "Late" was saved after the menus were built; the rescan answered from the sequence selector
    // must bring it into the library.
    editor.getSequenceSelect()->onNameClick();
    rig.ui.answerMenu (100000);
    EXPECT_GE (p.getSequenceLibrary().indexOf ("Late"), 0);

    // An answer that comes after the editor has gone does nothing.
    editor.getAnalyzerSelect()->onNameClick();
    // The menu is still pending when the editor goes; answering 2 would otherwise select
    // Classic/Studio 16.
    rig.editor.reset();
    rig.ui.answerMenu (2);
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Modern/Bark 24");
}

TEST (MainEditor, WithoutTheSkinOnlyTheErrorFaceIsMade)
{
    // Banks are written but the skin folder is not, so resources fail to load.
    MainEditorRig rig (true, false);
    auto& editor = rig.open();
    EXPECT_FALSE (editor.resourcesLoaded());
    // The error face is a fixed 600 by 120 with no child components and no timer, so every
    // selector getter returns null.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 600, 120));
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    EXPECT_FALSE (editor.isTimerRunning());
    EXPECT_EQ (editor.getAnalyzerSelect(), nullptr);
    EXPECT_EQ (editor.getPresetSelect(), nullptr);

    // Nothing to refresh and nothing to dim: a tick from a host's stray call is harmless.
    editor.timerCallback();
    // Both calls must cope with the selectors and controls being absent.
    editor.refreshHeader();
}

TEST (MainEditor, TheVersionLabelSitsInTheHeaderUnderTheSubtitle)
{
    MainEditorRig rig;
    auto& editor = rig.open();
    // Rendered at scale 1 so pixel positions match versionLabelArea directly.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto background = markers::colourOf (SkinImage::background, 0);

    // Its text lies in its strip of the header, whole: nothing spills to the right or below,
    // where the preset selector and the modulator panel begin.
    const auto labelPixels = [&] (juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != background && image.getPixelAt (x, y).getBlue() > 0xa0)
                    ++count;

        return count;
    };

    const auto area = OrvaneAudioProcessorEditor::versionLabelArea;
    // More than 20 such pixels inside the label's area show its text is drawn. A 20 pixel strip to
    // its right and 2 rows below it must hold none.
    EXPECT_GT (labelPixels (area), 20);
    EXPECT_EQ (labelPixels ({ area.getRight(), area.getY(), 20, area.getHeight() }), 0);
    EXPECT_EQ (labelPixels ({ area.getX(), area.getBottom(), area.getWidth(), 2 }), 0);
}

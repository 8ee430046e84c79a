#include "browser/PmPresetItem.h"
#include "browser/PresetManagerComponent.h"
#include "data/ResourceRoots.h"
#include "data/SequenceLibrary.h"
#include "editor/BandDisplay.h"
#include "editor/DefaultLayout.h"
#include "processor/OrvaneAudioProcessor.h"
#include "sequence_editor/SequenceEditorComponent.h"
#include "sequence_editor/SequenceView.h"
#include "support/DesktopInput.h"
#include "support/HostedEditorWindow.h"
#include "support/HostedPlugin.h"
#include "support/ProcessorHarness.h"
#include "support/UniqueTempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// The built Orvane.vst3 in a host's top-level window, used as a musician uses it: every step is
// real X input (xdotool) sent to the window, since the bundle's editor runs on the plug-in's own
// copy of JUCE, out of this process's reach. What changed is read as a host and the disk see
// it: the instance's parameters, its saved state, its program and the user's files. Where a
// point inside another of the plug-in's windows is needed, a twin of that window's content is
// laid out in this process at the same size. Screenshots go to the build folder's
// "screenshots".

using namespace desktop;

namespace
{
constexpr int stripTop = 436; // the rack strip's top edge in the editor

juce::Point<int> customSlotCentre (const char* name)
{
    for (const auto& slot : DefaultLayout::customs)
        if (juce::String (slot.name) == name)
            return { slot.x + slot.width / 2, slot.y + slot.height / 2 };

    return {};
}

juce::Rectangle<int> customSlotArea (const char* name)
{
    for (const auto& slot : DefaultLayout::customs)
        if (juce::String (slot.name) == name)
            return { slot.x, slot.y, slot.width, slot.height };

    return {};
}

juce::Point<int> knobCentre (const char* parameterId)
{
    for (const auto& knob : DefaultLayout::knobs)
        if (juce::String (knob.parameterId) == parameterId)
            return { knob.x, knob.y };

    return {};
}

// One process call without samples, as a host makes to hand parameter changes over, from a
// thread of its own: the plug-in remembers a thread that made process calls, and this one stands
// for the host's message thread in the tests that follow.
void processNothing (juce::AudioPluginInstance& instance)
{
    processBlocks (instance, 0);
}

// Whether the band display in an image shows n bars side by side at one row: each bar's middle
// lit, each gap between two bars darker than both.
bool showsBars (const juce::Image& image, juce::Rectangle<int> display, int row, int n)
{
    const auto layout = BandDisplay::barLayout (display.getWidth(), n);
    auto brightness = [&] (float x) { return image.getPixelAt (display.getX() + (int) std::floor (x), row).getBrightness(); };

    for (int i = 0; i < n; ++i)
    {
        const auto left = layout.left + (float) i * layout.pitch;
        const auto middle = brightness (left + layout.width / 2.0f);

        // The display's ground is 0x11161c; the faintest bar is a quarter of its teal over it.
        if (middle < 0.18f)
            return false;

        if (i + 1 < n)
        {
            const auto gap = brightness (left + (layout.width + layout.pitch) / 2.0f);
            const auto next = brightness (left + layout.pitch + layout.width / 2.0f);

            if (! (gap < 0.85f * juce::jmin (middle, next)))
                return false;
        }
    }

    return true;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

// The hosted instance with its editor in a top-level window of this process, as a host shows it.
struct HostedWindow : HostedEditorWindow
{
    HostedWindow()
    {
        if (plugin.instance != nullptr)
            open (*plugin.instance);
    }

    // The editor goes before the instance it belongs to.
    ~HostedWindow() { close(); }

    void closeEditor() { close(); }

    juce::AudioPluginInstance& instance() const { return *plugin.instance; }

    // Brings the editor's window to the front after another window took it.
    void raise() { bringToFront (window); }

    // Clicks a point of the editor until the condition holds (see clickUntil).
    template <typename Condition>
    bool clickUntil (juce::Point<int> p, Condition&& condition)
    {
        return desktop::clickUntil (window, [this, p] { return screen (p); }, condition);
    }

    juce::String savedChain() const { return hostedPluginState (instance())["fxChain"].toString(); }

    HostedPlugin plugin { 48000.0, 256 };
};

// An audio thread for the test's lifetime: noise on the "Modulator" bus, so that the analyser's
// bands, and the band display's bars, move.
struct NoiseOnTheInput
{
    explicit NoiseOnTheInput (juce::AudioPluginInstance& instance) : plugin (instance)
    {
        plugin.prepareToPlay (48000.0, 256);
        thread = std::thread ([this]
        {
            juce::Random random (7);
            juce::AudioBuffer<float> buffer (juce::jmax (4, plugin.getTotalNumInputChannels()), 256);
            juce::MidiBuffer midi;

            while (! stop)
            {
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

                plugin.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    ~NoiseOnTheInput()
    {
        stop = true;
        thread.join();
        plugin.releaseResources();
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false };
    std::thread thread;
};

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

juce::File factoryResources()
{
    return juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources");
}

// Two seconds of a voiced vowel-like sound with a rising level, as a WAV file.
bool writeVoiceWav (const juce::File& file)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> audio (1, (int) (2.0 * rate));

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / rate;
        double v = 0.0;

        for (int h = 1; h <= 30; ++h)
        {
            const double f = 140.0 * h;
            const double formants = std::exp (-std::pow ((f - 700.0) / 200.0, 2.0)) + 0.5 * std::exp (-std::pow ((f - 1200.0) / 250.0, 2.0));
            v += (0.05 + formants) / h * std::sin (2.0 * juce::MathConstants<double>::pi * f * t);
        }

        audio.setSample (0, i, (float) (0.3 * (0.2 + 0.8 * t / 2.0) * v));
    }

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

TEST (ClickThroughDesktop, ADraggedKnobReachesTheHostAsOneGesture)
{
    ASSERT_TRUE (windowManagerReady()) << "no window manager on the display: run the tests through scripts/with-display.sh";
    HostedWindow host;
    ASSERT_NE (host.plugin.instance, nullptr) << host.plugin.error;
    ASSERT_TRUE (host.isOpen());
    EXPECT_EQ (host.editor->getWidth(), 1022); // the skinned panel, not the error face
    EXPECT_EQ (host.editor->getHeight(), 626);

    auto* shift = parameterNamed (host.instance(), "Vocoder Shift");
    ASSERT_NE (shift, nullptr);
    HostGestures gestures (*shift);
    const auto before = shift->getValue();

    const auto knob = knobCentre ("VocShift");
    ASSERT_NE (knob, juce::Point<int>());
    // Input lost while the window manager is busy is sent again; one that arrived is not.
    EXPECT_TRUE (retryUntil ([&] { host.drag (knob, knob + juce::Point<int> (0, -60)); }, [&] { return gestures.begins.load() > 0; }));
    EXPECT_TRUE (dispatchUntil ([&] { return gestures.ends.load() > 0; }));
    EXPECT_GT (shift->getValue(), before + 0.05f);
    EXPECT_EQ (gestures.begins.load(), 1);
    EXPECT_EQ (gestures.ends.load(), 1);
    EXPECT_GT (gestures.values.load(), 1); // followed the drag, not one jump
}

TEST (ClickThroughDesktop, TheAnalyzerMenuChangesTheHeaderAndTheBars)
{
    ASSERT_TRUE (windowManagerReady());
    HostedWindow host;
    ASSERT_TRUE (host.isOpen()) << host.plugin.error;
    NoiseOnTheInput audio (host.instance());

    ASSERT_EQ (hostedPluginState (host.instance())["analyzer"].toString(), "Modern/Bark 24");
    const auto display = customSlotArea ("band_display");
    const auto selector = customSlotArea ("analyzer_select");
    const int barRow = display.getBottom() - 5; // the bars' foot, where even a silent band's peak line lies
    juce::Image before;
    EXPECT_TRUE (dispatchUntil ([&] { return showsBars (before = host.grab(), display, barRow, 24); }));

    // The menu opens at the selector; its first group's first analyzer is taken by keyboard,
    // each key once the menu it goes to is up.
    ASSERT_TRUE (host.clickUntil ({ selector.getX() + 40, selector.getCentreY() }, [] { return countWindows ("menu") > 0; }))
        << "no menu appeared";
    ASSERT_TRUE (pressKey ("Down"));
    ASSERT_TRUE (pressKey ("Right"));
    ASSERT_TRUE (dispatchUntil ([] { return countWindows ("menu") > 1; })) << "no submenu appeared";
    ASSERT_TRUE (pressKey ("Return"));

    juce::String chosen;
    EXPECT_TRUE (dispatchUntil ([&] { return (chosen = hostedPluginState (host.instance())["analyzer"].toString()) != "Modern/Bark 24"; }));
    const int bands = chosen.fromLastOccurrenceOf (" ", false, false).getIntValue();
    ASSERT_GT (bands, 0) << chosen;
    ASSERT_NE (bands, 24) << chosen;

    // The editor shows it at its next ticks.
    juce::Image after;
    EXPECT_TRUE (dispatchUntil ([&]
    {
        after = host.grab();
        return showsBars (after, display, barRow, bands) && differingPixels (before, after, selector) > 50;
    })) << chosen;
    EXPECT_TRUE (showsBars (after, display, barRow, bands)) << chosen;
    EXPECT_FALSE (showsBars (after, display, barRow, 24)) << chosen;
    EXPECT_GT (differingPixels (before, after, selector), 50) << "the header still shows the old analyzer";
}

TEST (ClickThroughDesktop, TheRackStripAddsMovesAndRemovesInTheHostsState)
{
    ASSERT_TRUE (windowManagerReady());
    HostedWindow host;
    ASSERT_TRUE (host.isOpen()) << host.plugin.error;
    ASSERT_EQ (host.savedChain(), "Chorus,Echo,Reverb,Compressor,Limiter");

    // "+" opens the menu of absent modules under the button; its first item is "Waveshaper".
    const juce::Rectangle<int> add (874, stripTop + 80, 40, 30);
    const auto menuShown = [] { return countWindows ("menu") > 0; };
    ASSERT_TRUE (host.clickUntil (add.getCentre(), menuShown)) << "no menu appeared";
    // The menu reaches past the editor's bottom edge: the shot takes the screen around it.
    const auto aroundMenu = host.editor->getScreenBounds().withTrimmedTop (stripTop - 40).withHeight (460);
    ASSERT_TRUE (writePng (waitForStillScreen (aroundMenu.withWidth (aroundMenu.getWidth() + 120)),
                           screenshotFolder().getChildFile ("rack-add-menu.png")));
    // Clicked again only while the menu is still up: a click that got through has closed it.
    ASSERT_TRUE (retryUntil ([&] { clickAt (host.screen ({ add.getX() + 30, add.getBottom() + 12 })); }, [&] { return ! menuShown(); }));
    EXPECT_TRUE (dispatchUntil ([&] { return host.savedChain() == "Chorus,Echo,Reverb,Compressor,Limiter,Waveshaper"; }))
        << host.savedChain();

    // Once the strip has come to rest, the echo's header dragged past the reverb; mid-drag the
    // others ease aside.
    const auto strip = host.editor->getScreenBounds().withTrimmedTop (stripTop);
    ASSERT_TRUE (waitForStillScreen (strip).isValid());
    ASSERT_TRUE (host.drag ({ 200, stripTop + 14 }, { 470, stripTop + 14 },
                            [&] { writePng (host.grab(), screenshotFolder().getChildFile ("rack-mid-slide.png")); }));
    EXPECT_TRUE (dispatchUntil ([&] { return host.savedChain() == "Chorus,Reverb,Echo,Compressor,Limiter,Waveshaper"; }))
        << host.savedChain();
    ASSERT_TRUE (waitForStillScreen (strip).isValid());

    // The reverb's cross (now the second panel, at 140, 110 wide) removes it.
    ASSERT_TRUE (host.click ({ 140 + 110 - 8, stripTop + 17 }));
    EXPECT_TRUE (dispatchUntil ([&] { return host.savedChain() == "Chorus,Echo,Compressor,Limiter,Waveshaper"; }))
        << host.savedChain();
}

TEST (ClickThroughDesktop, APresetFoundInTheBrowserBecomesTheHostsProgram)
{
    ASSERT_TRUE (windowManagerReady());
    HostedWindow host;
    ASSERT_TRUE (host.isOpen()) << host.plugin.error;
    auto& instance = host.instance();
    instance.prepareToPlay (48000.0, 256);
    const auto presetSelect = customSlotArea ("preset_select");
    const auto headerBefore = host.grab();
    const int choir = programNamed (instance, "Factory / Pads/Choir");
    ASSERT_GT (choir, 0);
    ASSERT_NE (instance.getCurrentProgram(), choir);

    // "P", the last 24 pixels of the preset selector, opens the "Preset Manager".
    ASSERT_TRUE (host.clickUntil ({ presetSelect.getRight() - 12, presetSelect.getCentreY() },
                                  [] { return ! findWindow ("Preset Manager").isEmpty(); }));
    const auto browserArea = waitForWindow ("Preset Manager");
    ASSERT_FALSE (browserArea.isEmpty()) << "the click did not open the preset browser";

    // A twin of the browser, laid out here at the window's size over the same folders, says
    // where its search box and rows lie.
    const ScopedResourceRoots roots (factoryResources(), getUserDataDir ("Orvane"));
    OrvaneAudioProcessor twinProcessor;
    PresetManagerComponent twin (twinProcessor);
    twin.setSize (browserArea.getWidth(), browserArea.getHeight());
    twin.rebuildTree();

    // The search typed into its box; the tree (not the box, whose caret blinks) shows when the
    // browser has taken it.
    const auto treeArea = twin.getTree().getBounds() + browserArea.getPosition();
    const auto wholeTree = waitForStillScreen (treeArea);
    ASSERT_TRUE (wholeTree.isValid());
    ASSERT_TRUE (retryUntil ([&]
    {
        clickAt (browserArea.getPosition() + twin.getSearchBox().getBounds().getCentre());
        pressKey ("ctrl+a");
        typeText ("choir");
    }, [&] { return ! sameImage (grabScreen (treeArea), wholeTree); }));
    twin.getSearchBox().setText ("choir", true);
    ASSERT_TRUE (waitForStillScreen (treeArea).isValid());

    auto* row = findPreset (twin.getTree().getRootItem(), "Pads/Choir");
    ASSERT_NE (row, nullptr);
    const auto rowPoint = twin.getTree().getPosition() + row->getItemPosition (true).getPosition() + juce::Point<int> (40, 10);
    ASSERT_TRUE (writePng (grabScreen (browserArea), screenshotFolder().getChildFile ("preset-browser.png")));
    EXPECT_TRUE (retryUntil ([&] { clickAt (browserArea.getPosition() + rowPoint, 2); }, [&] { return instance.getCurrentProgram() == choir; }))
        << "the double-click did not load the preset";
    EXPECT_EQ (hostedPluginState (instance)["presetName"].toString(), "Pads/Choir");
    processNothing (instance);
    EXPECT_FALSE ((bool) hostedPluginState (instance)["presetDirty"]);

    // The editor's header names it at its timer's next tick.
    host.raise();
    EXPECT_TRUE (dispatchUntil ([&] { return differingPixels (headerBefore, host.grab(), presetSelect.withTrimmedRight (80)) > 50; }));

    // With the editor open the load's reports reach the host at once: a value the host sets
    // right away is the one that stays after the next process call.
    auto* gain = parameterNamed (instance, "Output Gain");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (gain->getValueForText ("0.7"));
    processNothing (instance);
    auto state = hostedPluginState (instance);
    EXPECT_NEAR ((float) state.getChildWithProperty ("id", "OutputGain")["value"], 0.7f, 1e-3f);
    EXPECT_TRUE ((bool) state["presetDirty"]);

    // The host's own program change, its values handed back: the preset stays unmodified.
    const int talkbox = programNamed (instance, "Factory / Leads/Talkbox");
    ASSERT_GT (talkbox, 0);
    instance.setCurrentProgram (talkbox);
    processNothing (instance);
    state = hostedPluginState (instance);
    EXPECT_EQ (state["presetName"].toString(), "Leads/Talkbox");
    EXPECT_FALSE ((bool) state["presetDirty"]);
    instance.releaseResources();
}

TEST (ClickThroughDesktop, AnImportedWavTrimmedAndSavedAsAClipLandsInTheUserBank)
{
    ASSERT_TRUE (windowManagerReady());
    const auto temp = createUniqueTempFolder ("orvane_click_through");
    const auto wav = temp.getChildFile ("spoken.wav");
    ASSERT_TRUE (writeVoiceWav (wav));

    HostedWindow host;
    ASSERT_TRUE (host.isOpen()) << host.plugin.error;

    // "Edit" opens the "Orvane Sequences" window.
    ASSERT_TRUE (host.clickUntil (customSlotCentre ("sequence_open"), [] { return ! findWindow ("Orvane Sequences").isEmpty(); }));
    const auto area = waitForWindow ("Orvane Sequences");
    ASSERT_FALSE (area.isEmpty()) << "the click did not open the sequence editor";

    // A twin of its content at the same size says where its controls lie.
    const ScopedResourceRoots roots (factoryResources(), getUserDataDir ("Orvane"));
    OrvaneAudioProcessor twinProcessor;
    SequenceEditorComponent twin (twinProcessor);
    twin.setSize (area.getWidth(), area.getHeight());
    auto centreOf = [&] (const char* id)
    {
        auto* c = twin.findChildWithID (id);
        return c != nullptr ? area.getPosition() + c->getBounds().getCentre() : juce::Point<int>();
    };

    // What the plot shows before the import, to see when the import has landed.
    auto& view = twin.getView();
    const auto viewArea = view.getBounds() + area.getPosition();
    const auto emptyPlot = waitForStillScreen (viewArea);
    ASSERT_TRUE (emptyPlot.isValid());

    // "Import..." asks for a file: its path typed into the chooser's file name box.
    const auto chooserShown = [] { return ! findWindow ("Import audio as a sequence").isEmpty(); };
    ASSERT_TRUE (retryUntil ([&] { clickAt (centreOf ("Import...")); }, chooserShown));
    const auto chooser = waitForWindow ("Import audio as a sequence");
    ASSERT_FALSE (chooser.isEmpty()) << "no file chooser";
    {
        // JUCE's own chooser, laid out here at the same size, says where its file name box is.
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                            {}, nullptr, nullptr);
        juce::FileChooserDialogBox box ("Import audio as a sequence", {}, browser, false, juce::Colours::black);
        box.setSize (chooser.getWidth(), chooser.getHeight());
        juce::TextEditor* fileName = nullptr;

        for (auto* child : browser.getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                fileName = editor;

        ASSERT_NE (fileName, nullptr);
        const auto fileNameBox = chooser.getPosition() + box.getLocalArea (fileName, fileName->getLocalBounds()).getCentre();

        // The path chooses the file; a second Return opens it. On a loaded machine a key can
        // be lost, so the path is typed afresh until the chooser closes.
        auto chooserGone = [&] { return ! chooserShown(); };

        ASSERT_TRUE (retryUntil ([&]
        {
            clickAt (fileNameBox);
            pressKey ("ctrl+a");
            typeText (wav.getFullPathName());
            pressKey ("Return");
            settle (300);

            if (! chooserGone())
                pressKey ("Return");
        }, chooserGone));
    }

    // The import runs on a worker; the plot changes once its result is shown.
    EXPECT_TRUE (dispatchUntil ([&] { return ! sameImage (grabScreen (viewArea), emptyPlot); }));
    const auto imported = waitForStillScreen (viewArea);
    ASSERT_TRUE (imported.isValid());

    // The trim start handle, dragged a quarter of the way in (again if the drag was lost: the
    // plot shows the trim).
    const auto geo = view.geometry();
    const int rulerY = geo.rulerTop() + geo.stripHeight() / 2;
    const auto viewOrigin = area.getPosition() + view.getBounds().getPosition();
    ASSERT_TRUE (retryUntil ([&] { dragFromTo (viewOrigin + juce::Point<int> (2, rulerY), viewOrigin + juce::Point<int> (view.getWidth() / 4, rulerY)); },
                             [&] { return ! sameImage (grabScreen (viewArea), imported); }));
    ASSERT_TRUE (waitForStillScreen (viewArea).isValid());
    ASSERT_TRUE (writePng (grabScreen (area), screenshotFolder().getChildFile ("sequence-editor.png")));

    // "Save Clip As..." prompts for a name.
    ASSERT_TRUE (retryUntil ([&] { clickAt (centreOf ("Save Clip As...")); }, [] { return ! findWindow ("Save clip").isEmpty(); }));
    const auto prompt = waitForWindow ("Save clip");
    ASSERT_FALSE (prompt.isEmpty());
    {
        // The prompt, laid out here as the plug-in lays it out, says where its name field is.
        juce::AlertWindow twinPrompt ("Save clip", "Saves the trimmed frames as a new sequence.\nName ('/' makes a folder):",
                                      juce::MessageBoxIconType::NoIcon);
        twinPrompt.addTextEditor ("name", "Clips/spoken");
        twinPrompt.addButton ("Save", 1);
        twinPrompt.addButton ("Cancel", 0);
        ASSERT_EQ (twinPrompt.getBounds().getWidth(), prompt.getWidth());
        ASSERT_EQ (twinPrompt.getBounds().getHeight(), prompt.getHeight());
        ASSERT_TRUE (clickAt (prompt.getPosition() + twinPrompt.getTextEditor ("name")->getBounds().getCentre()));
    }

    ASSERT_TRUE (pressKey ("ctrl+a"));
    ASSERT_TRUE (typeText ("Clips/Click Through"));
    ASSERT_TRUE (pressKey ("Return"));

    // On disk, in the user's bank: three quarters of the two seconds imported.
    SequenceLibrary library;
    int index = -1;
    EXPECT_TRUE (dispatchUntil ([&]
    {
        library.rescan (factoryResources(), getUserDataDir ("Orvane"));
        index = library.indexOf ("Clips/Click Through");
        return index >= 0;
    }));
    ASSERT_GE (index, 0);
    EXPECT_FALSE (library.getInfo (index)->factory);
    EXPECT_EQ (library.getInfo (index)->bankPath, library.getUserBankFile().getFullPathName());
    Sequence clip;
    ASSERT_TRUE (library.readSequence (index, clip));
    const double seconds = clip.frames * (double) clip.framePeriod / 1000.0;
    EXPECT_GT (seconds, 1.2);
    EXPECT_LT (seconds, 1.8);

    // The host closes the editor and releases the plug-in while a chooser is still open: the
    // chooser goes with the editor, before the plug-in's GUI shuts down.
    ASSERT_TRUE (retryUntil ([&] { clickAt (centreOf ("Import...")); }, chooserShown));
    ASSERT_FALSE (waitForWindow ("Import audio as a sequence").isEmpty());
    host.closeEditor();
    host.plugin.instance.reset();
    EXPECT_TRUE (dispatchUntil ([&] { return ! chooserShown(); }));

    temp.deleteRecursively();
}

// What a person sees, for the build's "screenshots" folder: the editor with its default chain,
// the rack with all eleven modules before and after panning, and each effect module's panel.
TEST (ClickThroughDesktop, ScreenshotsOfTheEditorAndEveryEffectPanel)
{
    ASSERT_TRUE (windowManagerReady());
    HostedWindow host;
    ASSERT_TRUE (host.isOpen()) << host.plugin.error;
    NoiseOnTheInput audio (host.instance());
    settle (600);
    const auto folder = screenshotFolder();
    ASSERT_TRUE (writePng (host.grab(), folder.getChildFile ("main-editor.png")));

    const juce::StringArray all { "Chorus", "Echo", "Reverb", "Waveshaper", "Compressor", "DjFilter",
                                  "EQ", "Vowel", "Exciter", "Bass", "Limiter" };
    const auto defaultChain = host.grab();
    ASSERT_TRUE (restoreChain (host.instance(), all.joinIntoString (",")));

    // The strip shows the whole chain from its fourth panel on (the first three stay).
    const juce::Rectangle<int> fromFourthPanel (370, stripTop, 1022 - 370, 190);
    juce::Image unpanned;
    EXPECT_TRUE (dispatchUntil ([&] { return differingPixels (defaultChain, unpanned = host.grab(), fromFourthPanel) > 20000; }));
    ASSERT_TRUE (writePng (unpanned, folder.getChildFile ("rack-all-modules.png")));

    // Wheel notches over the strip pan it; the panel above stays.
    ASSERT_TRUE (moveTo (host.screen ({ 300, stripTop + 14 })));

    for (int notch = 0; notch < 30; ++notch)
        ASSERT_TRUE (runTool ({ "xdotool", "click", "5" }));

    juce::Image panned;
    EXPECT_TRUE (dispatchUntil ([&] { return differingPixels (unpanned, panned = host.grab(), { 0, stripTop, 1022, 190 }) > 50000; }));
    ASSERT_TRUE (writePng (panned, folder.getChildFile ("rack-all-modules-panned.png")));
    EXPECT_LT (differingPixels (unpanned, panned, { 560, 50, 460, 380 }), 100); // the carrier and filter panels stay

    // Each module alone, its panel first in the strip, with the "+" after it.
    const juce::Rectangle<int> strip (0, stripTop, 420, 626 - stripTop);

    for (const auto& name : all)
    {
        ASSERT_TRUE (restoreChain (host.instance(), name));
        settle (400);
        ASSERT_TRUE (writePng (host.grab().getClippedImage (strip), folder.getChildFile ("fx-" + name + ".png"))) << name;
    }
}

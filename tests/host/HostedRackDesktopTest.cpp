#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// The effect rack strip of the built bundle's editor in a real window on the test display,
// driven with real X input (xdotool): the bundle runs on its own copy of JUCE, so what changed
// is read back from the instance's saved state and its parameters, as a host sees them.
// Screenshots land in the build folder's "review" folder.

namespace
{
bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return false;

    process.readAllProcessOutput();
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

// See HostedEditorDesktopTest: Xlib's process-wide tables stay reachable to the end.
void keepXlibMapped()
{
    static void* const handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    juce::ignoreUnused (handle);
}

template <typename Condition>
bool dispatchUntil (Condition condition, int limitMs = 5000)
{
    for (int waited = 0; ! condition() && waited < limitMs; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

void settle (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A window manager that has set up its desktops (it may still be starting).
bool windowManagerReady()
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        if (runTool ({ "xdotool", "get_desktop" }))
            return true;

        juce::Thread::sleep (100);
    }

    return false;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}

juce::String savedChain (juce::AudioPluginInstance& instance)
{
    return hostedPluginState (instance)["fxChain"].toString();
}

// Gives the instance its own saved state with another chain, as a host restoring a project.
void restoreChain (juce::AudioPluginInstance& instance, const juce::String& chain)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    auto host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (host, nullptr);
    auto* component = host->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    auto state = stateInsideHostBlob (block);
    ASSERT_TRUE (state.isValid());
    state.setProperty ("fxChain", chain, nullptr);

    juce::MemoryBlock inner;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), inner);
    component->deleteAllTextElements();
    component->addTextElement (inner.toBase64Encoding());

    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*host, restored);
    instance.setStateInformation (restored.getData(), (int) restored.getSize());
    ASSERT_EQ (savedChain (instance), chain);
}

// The change gestures and value changes a host parameter reports.
struct HostGestures : juce::AudioProcessorParameter::Listener
{
    explicit HostGestures (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostGestures() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> values { 0 }, begins { 0 }, ends { 0 };
};

// The editor on the screen, with the mouse driven in editor coordinates.
struct RackWindow
{
    explicit RackWindow (juce::AudioPluginInstance& instance) : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        dispatchUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; });
        settle (600); // the window manager maps and places the window
    }

    ~RackWindow()
    {
        window.setVisible (false);
        window.clearContentComponent();
        editor.reset();
    }

    juce::Point<int> screen (juce::Point<int> p) const { return editor->getScreenPosition() + p; }

    bool moveTo (juce::Point<int> p) const
    {
        const auto s = screen (p);
        return runTool ({ "xdotool", "mousemove", "--sync", juce::String (s.x), juce::String (s.y) });
    }

    bool click (juce::Point<int> p, int button = 1) const { return moveTo (p) && runTool ({ "xdotool", "click", juce::String (button) }); }

    // A press, a drag in steps and a release, each step given time to arrive.
    bool drag (juce::Point<int> from, juce::Point<int> to, std::function<void()> beforeRelease = {}) const
    {
        if (! moveTo (from) || ! runTool ({ "xdotool", "mousedown", "1" }))
            return false;

        settle (60);

        for (int i = 1; i <= 8; ++i)
        {
            if (! moveTo (from + (to - from) * i / 8))
                return false;

            settle (40);
        }

        if (beforeRelease)
            beforeRelease();

        return runTool ({ "xdotool", "mouseup", "1" });
    }

    void screenshot (const juce::String& name) const
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("review");
        folder.createDirectory();
        const auto s = editor->getScreenPosition();
        const auto crop = juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) + "+" + juce::String (s.x) + "+"
                          + juce::String (s.y);
        EXPECT_TRUE (runTool ({ "import", "-window", "root", "-crop", crop, folder.getChildFile (name).getFullPathName() })) << name;
    }

    juce::Image grab() const
    {
        const auto file = juce::File::createTempFile (".png");
        const auto s = editor->getScreenPosition();
        const auto crop = juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()) + "+" + juce::String (s.x) + "+"
                          + juce::String (s.y);
        runTool ({ "import", "-window", "root", "-crop", crop, file.getFullPathName() });
        auto image = juce::ImageFileFormat::loadFrom (file);
        file.deleteFile();
        return image;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "Orvane", juce::Colours::black, 0 };
};

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return count;
}

constexpr int stripTop = 436;
} // namespace

TEST (HostedRackDesktop, TheStripAddsMovesRemovesAndPansTheHostsChain)
{
    ASSERT_TRUE (windowManagerReady()) << "no window manager on the display: run the tests through scripts/with-display.sh";

    keepXlibMapped();
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& instance = *plugin.instance;
    ASSERT_EQ (savedChain (instance), "Chorus,Echo,Reverb,Compressor,Limiter");

    RackWindow window (instance);
    ASSERT_NE (window.editor, nullptr);
    ASSERT_TRUE (window.editor->isShowing());
    window.screenshot ("desktop-default.png");

    // "+" opens the menu of absent modules under the button; its first item is "Waveshaper".
    const juce::Rectangle<int> add (874, stripTop + 80, 40, 30);
    ASSERT_TRUE (window.click (add.getCentre()));
    settle (400);
    window.screenshot ("desktop-add-menu.png");
    ASSERT_TRUE (window.click ({ add.getX() + 30, add.getBottom() + 12 }));
    EXPECT_TRUE (dispatchUntil ([&] { return savedChain (instance) == "Chorus,Echo,Reverb,Compressor,Limiter,Waveshaper"; }))
        << savedChain (instance).toStdString();
    settle (300);

    // Dragging the echo's header past the reverb moves it after the reverb; mid-drag the
    // others ease aside.
    ASSERT_TRUE (window.drag ({ 200, stripTop + 14 }, { 470, stripTop + 14 }, [&] { window.screenshot ("desktop-mid-slide.png"); }));
    EXPECT_TRUE (dispatchUntil ([&] { return savedChain (instance) == "Chorus,Reverb,Echo,Compressor,Limiter,Waveshaper"; }))
        << savedChain (instance).toStdString();
    settle (300);

    // The reverb's cross (now the second panel, at 140, 110 wide) removes it.
    ASSERT_TRUE (window.click ({ 140 + 110 - 8, stripTop + 17 }));
    EXPECT_TRUE (dispatchUntil ([&] { return savedChain (instance) == "Chorus,Echo,Compressor,Limiter,Waveshaper"; }))
        << savedChain (instance).toStdString();
    settle (300);

    // The chorus's enable toggle inside its header takes the click, not the strip.
    auto* chorusOn = parameterNamed (instance, "Chorus Enable");
    ASSERT_NE (chorusOn, nullptr);
    const auto wasOn = chorusOn->getValue();
    ASSERT_TRUE (window.click ({ 50, 451 }));
    EXPECT_TRUE (dispatchUntil ([&] { return chorusOn->getValue() != wasOn; }));
    EXPECT_EQ (savedChain (instance), "Chorus,Echo,Compressor,Limiter,Waveshaper");

    // A project with all eleven: wheel notches over the strip pan it.
    restoreChain (instance, "Chorus,Echo,Reverb,Waveshaper,Compressor,DjFilter,EQ,Vowel,Exciter,Bass,Limiter");
    settle (400);
    const auto before = window.grab();
    ASSERT_TRUE (window.moveTo ({ 300, stripTop + 14 }));

    for (int notch = 0; notch < 30; ++notch)
        ASSERT_TRUE (runTool ({ "xdotool", "click", "5" }));

    settle (500); // the pan ends and the controls follow
    const auto after = window.grab();
    window.screenshot ("desktop-all-panned.png");
    ASSERT_TRUE (before.isValid() && after.isValid());
    EXPECT_GT (differingPixels (before, after, { 0, stripTop, 1022, 190 }), 50000);
    EXPECT_LT (differingPixels (before, after, { 0, 0, 1022, stripTop }), 100); // the panel above stays
}

TEST (HostedRackDesktop, TheEqualiserAndEchoDisplaysReachTheHostWithGestures)
{
    ASSERT_TRUE (windowManagerReady());
    keepXlibMapped();
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& instance = *plugin.instance;
    restoreChain (instance, "EQ,Echo,Limiter");

    RackWindow window (instance);
    ASSERT_NE (window.editor, nullptr);

    // The equaliser's panel stands first (x 40), its curve 10 px in: the first bell's handle
    // at 1 kHz and 0 dB.
    auto* bellGain = parameterNamed (instance, "EQ Bell 1 Gain");
    auto* bellFreq = parameterNamed (instance, "EQ Bell 1 Freq");
    ASSERT_NE (bellGain, nullptr);
    ASSERT_NE (bellFreq, nullptr);
    HostGestures gain (*bellGain), frequency (*bellFreq);
    const auto gainBefore = bellGain->getValue();

    const juce::Point<int> curve (40 + 10, 473);
    const juce::Point<int> handle (curve.x + 30 + (int) std::round (std::log10 (1000.0 / 20.0) / 3.0 * 225.0), curve.y + 5 + 61);
    ASSERT_TRUE (window.drag (handle, handle + juce::Point<int> (25, -30)));
    EXPECT_TRUE (dispatchUntil ([&] { return gain.ends.load() > 0; }));
    EXPECT_GT (bellGain->getValue(), gainBefore);
    EXPECT_EQ (gain.begins.load(), 1);
    EXPECT_EQ (gain.ends.load(), 1);
    EXPECT_GT (gain.values.load(), 0);
    EXPECT_EQ (frequency.begins.load(), 1);
    EXPECT_EQ (frequency.ends.load(), 1);

    // The echo's panel follows (x 330); the filter box is the display's top-right square.
    auto* filterOn = parameterNamed (instance, "Echo Filter Enable");
    ASSERT_NE (filterOn, nullptr);
    HostGestures filter (*filterOn);
    const auto wasOn = filterOn->getValue();
    ASSERT_TRUE (window.click ({ 330 + 10 + 200 - 6, 536 + 5 }));
    EXPECT_TRUE (dispatchUntil ([&] { return filter.ends.load() > 0; }));
    EXPECT_NE (filterOn->getValue(), wasOn);
    EXPECT_EQ (filter.begins.load(), 1);
    EXPECT_EQ (filter.ends.load(), 1);
    window.screenshot ("desktop-displays.png");
}

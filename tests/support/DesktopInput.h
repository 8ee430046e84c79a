#pragma once

#include "Waiting.h"
#include "XWindowProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

// Real input on the test display (scripts/with-display.sh: Xvfb with the openbox window
// manager), sent with xdotool as a person's mouse and keyboard would send it, and what the
// screen shows, read back with ImageMagick's "import". Suites that use it end in "Desktop":
// ctest runs those one at a time, as they share the one display.
namespace desktop
{
inline bool runTool (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return false;

    const auto text = process.readAllProcessOutput();

    if (output != nullptr)
        *output = text;

    return process.waitForProcessToFinish (waiting::patientMs) && process.getExitCode() == 0;
}

// JUCE unloads libX11 when it shuts down, and Xlib's process-wide records (its quark and
// locale tables) then lie in memory no loaded library refers to any more, which the leak check
// at exit would report. Keeping the library mapped to the end keeps them reachable, as they
// are in any host.
inline void keepXlibMapped()
{
    static void* const handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    juce::ignoreUnused (handle);
}

// Runs the message loop until the condition holds or the time is up; the condition's last word.
template <typename Condition>
bool dispatchUntil (Condition&& condition, int limitMs = waiting::patientMs)
{
    return waiting::pumpUntil (condition, limitMs);
}

// The message loop for a moment between two steps of input, as a person's hand pauses; never
// a wait for something a test needs.
inline void settle (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// A window manager that has set up its desktops (it may still be starting on a loaded machine).
inline bool windowManagerReady()
{
    return waiting::pumpUntil ([] { return runTool ({ "xdotool", "get_desktop" }); });
}

// Whether a window of this process has the keyboard focus, as the X server says. It is asked
// from another process: JUCE's own check walks up from the focused window, which the server
// may have just destroyed, and then answers no for a window that has the focus.
inline bool hasFocus (juce::Component& window)
{
    auto* peer = window.getPeer();
    juce::String focused;

    return peer != nullptr && runTool ({ "xdotool", "getwindowfocus" }, &focused)
        && focused.trim().getLargeIntValue() == (juce::int64) (juce::pointer_sized_int) peer->getNativeHandle();
}

// Brings a window of this process to the front and waits until the window manager has given
// it the focus; false when it has not within the limit.
inline bool bringToFront (juce::Component& window, int limitMs = waiting::patientMs)
{
    window.toFront (true);
    return waiting::pumpUntil ([&window] { return hasFocus (window); }, limitMs);
}

// Repeats a piece of input until the condition holds: the window manager can lose input while
// it is busy (a window not yet placed, another still in front). Each try waits for the
// condition twice as long as the one before, from three seconds, so that a slow answer is not
// taken for a lost one; all within the limit.
template <typename Input, typename Condition>
bool retryUntil (Input&& input, Condition&& condition, int limitMs = waiting::patientMs)
{
    const waiting::Deadline deadline (limitMs);

    for (int patienceMs = 3000; ! condition() && ! deadline.passed(); patienceMs *= 2)
    {
        input();
        waiting::pumpUntil (condition, juce::jmin (patienceMs, deadline.remainingMs()));
    }

    return condition();
}

// Asks for something until it holds, as a person dragging a window's corner keeps asking: the
// window manager may still be answering an earlier request (the window's first showing) with
// the size it had then.
template <typename Condition, typename Request>
bool askUntil (Condition&& condition, Request&& request, int limitMs = waiting::patientMs)
{
    const waiting::Deadline deadline (limitMs);

    while (! condition())
    {
        if (deadline.passed())
            return condition();

        request();
        settle (100);
    }

    return true;
}

// "mousemove --sync" waits for the pointer to move, so it starts from beside the target.
inline bool moveTo (juce::Point<int> screen)
{
    return runTool ({ "xdotool", "mousemove", juce::String (screen.x + 3), juce::String (screen.y + 3) })
        && runTool ({ "xdotool", "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
}

inline bool clickAt (juce::Point<int> screen, int clicks = 1, int button = 1)
{
    return moveTo (screen)
        && runTool ({ "xdotool", "click", "--repeat", juce::String (clicks), "--delay", "120", juce::String (button) });
}

// A press, a drag in steps and a release, the message loop running between steps so that the
// component sees every move; `beforeRelease` runs with the button still down.
inline bool dragFromTo (juce::Point<int> from, juce::Point<int> to, std::function<void()> beforeRelease = {})
{
    if (! moveTo (from) || ! runTool ({ "xdotool", "mousedown", "1" }))
        return false;

    settle (60);

    for (int step = 1; step <= 8; ++step)
    {
        const auto p = from + (to - from) * step / 8;

        if (! runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }))
            return false;

        settle (40);
    }

    if (beforeRelease)
        beforeRelease();

    const bool released = runTool ({ "xdotool", "mouseup", "1" });
    settle (60);
    return released;
}

inline bool typeText (const juce::String& text)
{
    return runTool ({ "xdotool", "type", "--delay", "60", text });
}

// Key names as xdotool reads them: "Return", "Down", "ctrl+a"...
inline bool pressKey (const juce::String& keys)
{
    return runTool ({ "xdotool", "key", "--delay", "80", keys });
}

// The client area of the first mapped window with this title, in screen pixels; empty when
// there is none.
inline juce::Rectangle<int> findWindow (const juce::String& title)
{
    juce::String ids;

    if (! runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }, &ids))
        return {};

    const auto id = juce::StringArray::fromLines (ids.trim())[0].trim();
    juce::String info;

    // xwininfo's absolute corner is the client area's, under the window manager's frame.
    if (id.isEmpty() || ! runTool ({ "xwininfo", "-id", id }, &info))
        return {};

    auto field = [&info] (const char* label)
    {
        return info.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getIntValue();
    };

    return { field ("Absolute upper-left X:"), field ("Absolute upper-left Y:"), field ("Width:"), field ("Height:") };
}

// The X window of a window of this process; 0 while it has none.
inline unsigned long nativeWindow (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_int) peer->getNativeHandle() : 0;
}

// Whether the window manager has taken a window of this process in and shows it. It does so
// for every window, unlike announcing the frame it puts round it, which JUCE may moreover learn
// late or never (it reads the frame only on some of the manager's events).
inline bool isMapped (juce::Component& window)
{
    const auto id = nativeWindow (window);
    return id != 0 && xprops::isViewable (id);
}

// Gives a window of this process, not shown, a new native window that the window manager is
// asked to put no frame round: as under a window manager that draws none, or one that never
// announces the frame. (JUCE maps a window as it makes it anew for a change of style, as the
// constructors' native title bar does, so the first one may be on screen already, framed.)
inline bool remakeWithoutFrame (juce::TopLevelWindow& window)
{
    window.removeFromDesktop();
    window.addToDesktop(); // not mapped while the window is hidden
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return false;

    // JUCE's own hints, set as it made the window, may still wait in its connection's queue and
    // would come after these: a question to the server (whether the window is minimised) sends
    // them first.
    juce::ignoreUnused (peer->isMinimised());
    return xprops::askForNoFrame (nativeWindow (window));
}

// Waits until JUCE has painted a window of this process. Its first paint places the window
// again, which tells the window the frame JUCE knows by then.
inline bool waitUntilPainted (juce::Component& window)
{
    struct Probe : juce::Component
    {
        void paint (juce::Graphics&) override { painted = true; }
        bool painted = false;
    };

    Probe probe;
    probe.setInterceptsMouseClicks (false, false);
    probe.setBounds (0, 0, 1, 1);
    window.addAndMakeVisible (probe);
    const bool painted = waiting::pumpUntil ([&probe] { return probe.painted; });
    window.removeChildComponent (&probe);
    return painted;
}

// Announces a frame round a window that has none, as a window manager does, until JUCE knows it:
// the manager, still taking the window in, may write its own (none) over it. JUCE keeps the
// first frame it reads that is not empty, so only a window without one learns another.
inline bool announceFrame (juce::Component& window, juce::BorderSize<int> frame)
{
    return askUntil ([&window, frame]
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return false;

        const auto known = peer->getFrameSizeIfPresent();
        return known && *known == frame;
    },
    [&window, frame]
    {
        xprops::announceFrame (nativeWindow (window), frame.getLeft(), frame.getRight(), frame.getTop(), frame.getBottom());
    });
}

// How many mapped windows have this title (a pop-up menu of JUCE's is a window titled "menu").
inline int countWindows (const juce::String& title)
{
    juce::String ids;

    if (! runTool ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }, &ids) || ids.trim().isEmpty())
        return 0;

    return juce::StringArray::fromLines (ids.trim()).size();
}

// Clicks until the condition holds, each try bringing `window` (a window of this process) to
// the front first and aiming at `target()` afresh, as the window manager may have moved it.
template <typename Target, typename Condition>
bool clickUntil (juce::Component& window, Target&& target, Condition&& condition, int limitMs = waiting::patientMs)
{
    return retryUntil ([&]
    {
        bringToFront (window, 5000);
        clickAt (target());
    }, condition, limitMs);
}

// Shows a window of this process at the size it has been given, and waits until the window
// manager shows it so, the same twice in a row a moment apart. On a loaded machine the manager
// can take a new window in before it has read that size and give it the smallest it allows
// (128 x 128 for a JUCE document window): the size is then asked for again.
inline bool showAtItsSize (juce::Component& window, int limitMs = waiting::patientMs)
{
    const int width = window.getWidth(), height = window.getHeight();
    juce::Rectangle<int> shown, previous;
    window.setVisible (true);

    return retryUntil ([&] { window.setSize (width, height); }, [&]
    {
        previous = shown;
        settle (150);
        shown = findWindow (window.getName());
        return ! shown.isEmpty() && shown == previous && shown.getWidth() == width && shown.getHeight() == height
            && window.getWidth() == width && window.getHeight() == height;
    }, limitMs);
}

// Waits for a window with this title to be mapped, placed and sized: the same area twice in
// a row, a moment apart.
inline juce::Rectangle<int> waitForWindow (const juce::String& title, int limitMs = waiting::patientMs)
{
    juce::Rectangle<int> area, previous;

    waiting::pumpUntil ([&]
    {
        previous = area;
        area = findWindow (title);
        settle (150);
        return ! area.isEmpty() && area == previous;
    }, limitMs);

    return area == previous ? area : juce::Rectangle<int>();
}

// What the screen shows in an area, as a person sees it (menus and other windows included).
inline juce::Image grabScreen (juce::Rectangle<int> area)
{
    const juce::TemporaryFile file (".png");
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+"
                      + juce::String (area.getY());

    if (! runTool ({ "import", "-window", "root", "-crop", crop, file.getFile().getFullPathName() }))
        return {};

    return juce::ImageFileFormat::loadFrom (file.getFile());
}

// Two grabs of the same area show the same pixels (an invalid grab matches nothing).
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// What an area of the screen shows once it has stopped changing: the same pixels in two grabs
// a moment apart (an invalid image if it never stops within the limit).
inline juce::Image waitForStillScreen (juce::Rectangle<int> area, int limitMs = waiting::patientMs)
{
    juce::Image shown, previous;

    const bool still = waiting::pumpUntil ([&]
    {
        previous = shown;
        settle (100);
        shown = grabScreen (area);
        return sameImage (previous, shown);
    }, limitMs);

    return still ? shown : juce::Image();
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Where the run's screenshots go: "screenshots" in the build folder.
inline juce::File screenshotFolder()
{
    return juce::File (ORVANE_SCREENSHOT_DIR);
}
} // namespace desktop

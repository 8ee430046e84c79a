#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Size limits for the content of a window with the system's title bar. JUCE counts such a
// window's limits with the frame the window manager puts around it (title bar and borders),
// which is known only once the window is on screen, so they are set again, frame added,
// whenever the window moves, resizes, shows or hides.
//
// The window manager may announce the frame after the window's last move or resize, and JUCE
// then tells the window nothing: until the frame is known the window is looked at again, for a
// while after each move, resize or showing. A window manager that puts no frame round the
// window, or none at all, never announces one: the limits then stay those for no frame, until
// the next move, resize or showing fits them again.
class ContentSizeLimits : private juce::ComponentListener,
                          private juce::Timer
{
public:
    ContentSizeLimits (juce::ResizableWindow& window, int minWidth, int minHeight, int maxWidth, int maxHeight);
    ~ContentSizeLimits() override;

    // Whether the window is being looked at for a frame not known yet.
    bool isLookingForFrame() const noexcept { return isTimerRunning(); }

    // How long the looking goes on after the window's last move, resize or showing. A window
    // manager announces the frame as it takes the window in; this leaves it time on a busy
    // machine.
    static constexpr double lookingMs = 10000.0;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void timerCallback() override;

    // Looks for the frame for another while, starting with the frame known now.
    void lookAgain();
    void fitToFrame();

    juce::ResizableWindow& window;
    const int minWidth, minHeight, maxWidth, maxHeight;
    juce::BorderSize<int> limitsFrame { -1 }; // the frame the limits allow for; none yet
    double lookUntil = 0.0;                   // on the millisecond counter
};

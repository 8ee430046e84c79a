/*
 * Keeps the window's resize limits equal to the content limits plus the frame the window manager
 * puts round it. Construction and each move, resize, show or hide set a new deadline of lookingMs
 * and fit the limits at once. While the frame still reads empty and the window is showing, a 50 ms
 * timer keeps fitting until that deadline. setResizeLimits is called only when the frame differs
 * from the one the limits last allowed for.
 */
#include "editor/ContentSizeLimits.h"

ContentSizeLimits::ContentSizeLimits (juce::ResizableWindow& w, int minW, int minH, int maxW, int maxH)
    : window (w), minWidth (minW), minHeight (minH), maxWidth (maxW), maxHeight (maxH)
{
    window.addComponentListener (this);
    lookAgain();
}

ContentSizeLimits::~ContentSizeLimits()
{
    window.removeComponentListener (this);
}

void ContentSizeLimits::componentMovedOrResized (juce::Component&, bool, bool)
{
    lookAgain();
}

void ContentSizeLimits::componentVisibilityChanged (juce::Component&)
{
    lookAgain();
}

void ContentSizeLimits::timerCallback()
{
    fitToFrame();
}

void ContentSizeLimits::lookAgain()
{
    lookUntil = juce::Time::getMillisecondCounterHiRes() + lookingMs;
    fitToFrame();
}

void ContentSizeLimits::fitToFrame()
{
    juce::BorderSize<int> frame;

    if (auto* peer = window.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    // JUCE keeps the first frame it reads that is not empty.
    if (frame.isEmpty() && window.isShowing() && juce::Time::getMillisecondCounterHiRes() < lookUntil)
        startTimer (50);
    else
        stopTimer();

    if (frame == limitsFrame)
        return;

    limitsFrame = frame;
    const int across = frame.getLeftAndRight(), down = frame.getTopAndBottom();
    // Each limit grows by the frame on its axis: a minimum width of 800 with 4 px borders left and
    // right becomes 808.
    window.setResizeLimits (minWidth + across, minHeight + down, maxWidth + across, maxHeight + down);
}

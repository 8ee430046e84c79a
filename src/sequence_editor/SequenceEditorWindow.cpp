#include "SequenceEditorWindow.h"

#include "SequenceEditorColours.h"
#include "SequenceEditorLayout.h"

SequenceEditorWindow::SequenceEditorWindow (OrvaneAudioProcessor& processor)
    : juce::DocumentWindow ("Orvane Sequences", SequenceEditorColours::background, juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    tooltips.setAlwaysOnTop (true); // above the content, which is added after it
    editor = new SequenceEditorComponent (processor);
    setContentOwned (editor, false);
    setResizable (true, true);
    fitLimitsToFrame();
    centreWithSize (defaultWidth, defaultHeight);
}

SequenceEditorWindow::~SequenceEditorWindow() = default;

void SequenceEditorWindow::closeButtonPressed()
{
    setVisible (false);
}

void SequenceEditorWindow::resized()
{
    juce::DocumentWindow::resized();
    fitLimitsToFrame();
}

void SequenceEditorWindow::moved()
{
    juce::DocumentWindow::moved();
    fitLimitsToFrame();
}

void SequenceEditorWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    fitLimitsToFrame();
}

void SequenceEditorWindow::timerCallback()
{
    fitLimitsToFrame();
}

void SequenceEditorWindow::fitLimitsToFrame()
{
    juce::BorderSize<int> frame;

    if (auto* peer = getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    // JUCE keeps the first frame it reads that is not empty.
    if (frame.isEmpty() && isShowing())
        startTimer (50);
    else
        stopTimer();

    if (frame == limitsFrame)
        return;

    limitsFrame = frame;
    const int across = frame.getLeftAndRight(), down = frame.getTopAndBottom();
    setResizeLimits (SequenceEditorLayout::minimumWidth + across, SequenceEditorLayout::minimumHeight + down,
                     maximumWidth + across, maximumHeight + down);
}

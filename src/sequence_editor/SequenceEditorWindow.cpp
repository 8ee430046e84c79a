#include "SequenceEditorWindow.h"

#include "SequenceEditorColours.h"

SequenceEditorWindow::SequenceEditorWindow (OrvaneAudioProcessor& processor)
    : juce::DocumentWindow ("Orvane Sequences", SequenceEditorColours::background, juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    tooltips.setAlwaysOnTop (true); // above the content, which is added after it
    editor = new SequenceEditorComponent (processor);
    setContentOwned (editor, false);
    setResizable (true, true);
    setResizeLimits (900, 460, 2400, 1600);
    centreWithSize (defaultWidth, defaultHeight);
}

SequenceEditorWindow::~SequenceEditorWindow() = default;

void SequenceEditorWindow::closeButtonPressed()
{
    setVisible (false);
}

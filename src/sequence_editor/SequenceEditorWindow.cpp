/*
 * Builds the sequence editor's window around one SequenceEditorComponent, held as owned content,
 * sized between the layout's minimum and this class's maximum, with a tooltip window kept on top.
 */
#include "SequenceEditorWindow.h"

#include "SequenceEditorColours.h"
#include "SequenceEditorLayout.h"

SequenceEditorWindow::SequenceEditorWindow (OrvaneAudioProcessor& processor)
    : juce::DocumentWindow ("Orvane Sequences", SequenceEditorColours::background, juce::DocumentWindow::closeButton),
      sizeLimits (*this, SequenceEditorLayout::minimumWidth, SequenceEditorLayout::minimumHeight, maximumWidth, maximumHeight)
{
    setUsingNativeTitleBar (true);
    tooltips.setAlwaysOnTop (true); // above the content, which is added after it
    editor = new SequenceEditorComponent (processor);
    // false: the window does not follow the content's size; centreWithSize below sets the starting
    // size instead.
    setContentOwned (editor, false);
    setResizable (true, true);
    centreWithSize (defaultWidth, defaultHeight);
}

SequenceEditorWindow::~SequenceEditorWindow() = default;

void SequenceEditorWindow::closeButtonPressed()
{
    // Only hidden, so the content and its state are still there when the window is shown again.
    setVisible (false);
}

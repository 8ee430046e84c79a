/*
 * Builds a fixed-size document window whose owned content paints its background colour with the
 * title centred in a contrasting shade. present shows the window and raises it, and the close
 * button only hides it, so the same window is reused on the next request.
 */
#include "StandInWindow.h"

namespace
{
// An empty face in the window's colour with its title in the middle.
class StandInContent : public juce::Component
{
public:
    StandInContent (const juce::String& t, juce::Colour c) : title (t), background (c) { setSize (560, 360); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        g.setColour (background.contrasting (0.35f));
        g.setFont (juce::Font (15.0f));
        g.drawText (title, getLocalBounds(), juce::Justification::centred, true);
    }

private:
    juce::String title;
    juce::Colour background;
};
} // namespace

StandInWindow::StandInWindow (const juce::String& title, juce::Colour background, int buttons)
    : juce::DocumentWindow (title, background, buttons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new StandInContent (title, background), true);
    setResizable (false, false);
    // setContentOwned has already resized the window to fit its 560 by 360 content, so this
    // centres it at that size.
    centreWithSize (getWidth(), getHeight());
}

StandInWindow::~StandInWindow() = default;

void StandInWindow::present()
{
    setVisible (true);
    toFront (true);
}

void StandInWindow::closeButtonPressed()
{
    setVisible (false);
}

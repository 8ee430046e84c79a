#pragma once

#include <juce_graphics/juce_graphics.h>

// One image of the skin: equal frames stacked from the top. Frame f is the rectangle
// (0, f * frameHeight, frameWidth, frameHeight); a null image has 0 x 0 frames.
struct FilmStrip
{
    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameCount = 1;

    juce::Rectangle<int> frameArea (int frame) const noexcept { return { 0, frame * frameHeight, frameWidth, frameHeight }; }

    // Frame `frame` drawn scaled into `target` (the frame chosen by the source rectangle: no
    // sub-images are made).
    void drawFrame (juce::Graphics& g, int frame, juce::Rectangle<int> target) const
    {
        if (image.isValid())
            g.drawImage (image, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                         0, frame * frameHeight, frameWidth, frameHeight);
    }
};

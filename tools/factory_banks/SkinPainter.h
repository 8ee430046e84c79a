#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing helpers shared by the skin's pictures: one light from the upper left, a dark
// anodised finish, engraved lettering. Everything is drawn with JUCE's software renderer on
// plain images, so the result depends on nothing but this code and the font.
namespace skin
{
namespace colours
{
    const juce::Colour panel { 0xff1d2126 };
    const juce::Colour headerBand { 0xff15181c };
    const juce::Colour plateTop { 0xff2b3037 };
    const juce::Colour plateBottom { 0xff23272d };
    const juce::Colour bevelLight { 0xff424a53 };
    const juce::Colour bevelDark { 0xff0c0e10 };
    const juce::Colour label { 0xffc6ced7 };
    const juce::Colour title { 0xff8fb6dc };
    const juce::Colour well { 0xff0b0e11 };
    const juce::Colour ledOrange { 0xffff6a1c };
    const juce::Colour ledGhost { 0xff2b120b };
    const juce::Colour screen { 0xff0a1216 };
    const juce::Colour trace { 0xff6fdcff };
}

// A transparent ARGB image.
juce::Image newImage (int width, int height);

// A vertical gradient fill of the area with fine horizontal brushing (fixed seed, so every
// build draws the same grain).
void brushedFill (juce::Graphics&, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom, int seed,
                  float grain = 0.035f);

// A raised plate: drop shadow, rounded body with a soft gradient, light upper-left and dark
// lower-right edges.
void raisedPlate (juce::Graphics&, juce::Rectangle<float> area, float radius, juce::Colour top, juce::Colour bottom);

// A window sunk into the panel: dark inside, shadowed top edge, lit bottom edge.
void sunkenWell (juce::Graphics&, juce::Rectangle<float> area, float radius, juce::Colour inside);

// A cross-head screw seen from above.
void screw (juce::Graphics&, juce::Point<float> centre, float radius, float slotAngle);

// Lettering cut into the panel and filled: a faint lit lower edge under the fill.
void engrave (juce::Graphics&, const juce::Font&, const juce::String& text, juce::Point<float> origin, juce::Colour fill);

// An engraved rule: a dark line with a lit line under it.
void engravedRule (juce::Graphics&, float x1, float x2, float y);

// A soft glow around a path: wider, fainter strokes under the line itself.
void glowStroke (juce::Graphics&, const juce::Path&, juce::Colour colour, float width);

// A filled circle with a radial glow around it.
void glowDot (juce::Graphics&, juce::Point<float> centre, float radius, float glowRadius, juce::Colour colour);
} // namespace skin

/*
 * Renders the skin's control graphics into film-strip images, each frame stacked below the
 * previous one in a single tall image from newImage. Knob strips paint the static body once into
 * its own image, then for each frame copy it and draw the pointer at knobAngle's angle on top, so
 * body and pointer must agree on their radii. The LFO screens sample the engine's Lfo directly,
 * while the filter screens evaluate second-order responses in closed form; both then go through
 * drawScreen and drawTrace. The small helpers polar, circle, softShadow and segment are shared by
 * the painters below.
 */
#include "SkinControls.h"

#include "SkinPainter.h"

#include "engine/Lfo.h"

#include <cmath>
#include <complex>

namespace skin
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Returns the point at a distance along a direction measured clockwise from straight up, with y
// growing downwards. Angle 0 gives (cx, cy - r), the top, and pi / 2 gives (cx + r, cy), the
// right.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Bounding box of a circle, the form that fillEllipse and drawEllipse take.
juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
}

// Fakes a blurred shadow with three copies of the area. Each is shifted by offset, grown by 1.35,
// 0.9 and 0.45 pixels (widest first) and drawn at a third of alpha. Where the copies overlap they
// compound, so the shadow is darkest near the shape and fades over its outer fringe. round picks
// an ellipse; otherwise a rounded rectangle is used, with a corner that grows with the copy.
void softShadow (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> offset, float alpha, bool round)
{
    for (int i = 3; i >= 1; --i)
    {
        g.setColour (juce::Colours::black.withAlpha (alpha / 3.0f));
        const auto r = area.translated (offset.x, offset.y).expanded ((float) i * 0.45f);

        if (round)
            g.fillEllipse (r);
        else
            g.fillRoundedRectangle (r, 2.5f + (float) i * 0.45f);
    }
}

//==============================================================================
// Knobs

struct KnobColours
{
    // Gradient end colours of the skirt and of the cap, running from the lit upper left to the
    // dark lower right, plus the pointer and the glow drawn around it.
    juce::Colour skirtLight, skirtDark, capLight, capDark, pointer, pointerGlow;
};

// Palette used when metal is false; metalKnob below serves metal knobs.
const KnobColours blueKnob { juce::Colour (0xff4d6f98), juce::Colour (0xff0a121c), juce::Colour (0xff31506f),
                             juce::Colour (0xff111d2c), juce::Colour (0xffe4f2ff), juce::Colour (0xff6cbcff) };
const KnobColours metalKnob { juce::Colour (0xffe6e9ed), juce::Colour (0xff4a5057), juce::Colour (0xfff2f4f6),
                              juce::Colour (0xff949ba3), juce::Colour (0xff15181b), juce::Colour (0xffff7a2a) };

// Paints every part of a knob that does not turn, centred in a size by size square: scale marks,
// drop shadow, ridged skirt, cap and sheen. bodyR and capR must equal the values drawKnobPointer
// recomputes, or the pointer would miss the cap. A 48 pixel blue knob gets bodyR 17.76 and capR
// about 13.14.
void drawKnobBody (juce::Graphics& g, float size, bool metal)
{
    const auto& colours = metal ? metalKnob : blueKnob;
    const juce::Point<float> c { size * 0.5f, size * 0.5f };
    const auto bodyR = size * (metal ? 0.40f : 0.37f);
    const auto capR = bodyR * (metal ? 0.80f : 0.74f);

    // The scale: lines on a large knob, dots on the smaller ones.
    g.setColour (juce::Colour (0xff8d9aa8).withAlpha (0.85f));

    // Eleven marks, i from 0 to 10, are spaced 27 degrees apart from -135 to +135. They span the
    // same 270 degrees as knobAngle, so frame 0 points at the first mark and the last frame at the
    // last; i = 5 sits straight up.
    for (int i = 0; i <= 10; ++i)
    {
        const auto angle = (-135.0f + 27.0f * (float) i) * pi / 180.0f;

        if (size >= 40.0f)
        {
            // Ticks run outward from just outside the skirt. The end and middle marks reach 0.6
            // pixels from the image edge, and the rest stop 2 pixels short. For a 48 pixel blue
            // knob: inner 20.56, outer 23.4 for the long ticks and 22.0 for the others.
            const auto inner = bodyR + 2.8f, outer = (i == 0 || i == 5 || i == 10) ? size * 0.5f - 0.6f : size * 0.5f - 2.0f;
            g.drawLine ({ polar (c, inner, angle), polar (c, outer, angle) }, 1.1f);
        }
        else
        {
            // Below 40 pixels the marks become dots just outside the skirt, slightly larger and
            // farther out from 30 pixels up.
            g.fillEllipse (circle (polar (c, bodyR + (size >= 30.0f ? 2.6f : 1.6f), angle), size >= 30.0f ? 0.75f : 0.55f));
        }
    }

    // The shadow falls down and to the right in proportion to size, matching the light from the
    // upper left.
    softShadow (g, circle (c, bodyR), { size * 0.035f, size * 0.06f }, 0.6f, true);

    // Skirt, lit from the upper left, with its grip.
    g.setGradientFill (juce::ColourGradient (colours.skirtLight, c.x - bodyR, c.y - bodyR, colours.skirtDark, c.x + bodyR * 0.8f,
                                             c.y + bodyR, false));
    g.fillEllipse (circle (c, bodyR));

    // Smaller knobs get fewer grip ridges, 44, 32 or 24, so they don't merge.
    const int ridges = size >= 40.0f ? 44 : (size >= 30.0f ? 32 : 24);

    for (int i = 0; i < ridges; ++i)
    {
        const auto angle = 2.0f * pi * (float) i / (float) ridges;
        // facing is 1 where angle + pi/4 is 0, i.e. at angle -pi/4, which polar places at the
        // upper left, and 0 at the lower right. Grooves darken from alpha 0.28 to 0.48 away from
        // the light, while the highlights fade to nothing.
        const auto facing = 0.5f + 0.5f * std::cos (angle + pi * 0.25f); // 1 towards the light
        g.setColour (juce::Colours::black.withAlpha (0.28f + 0.2f * (1.0f - facing)));
        g.drawLine ({ polar (c, capR + 0.6f, angle), polar (c, bodyR - 0.4f, angle) }, size >= 30.0f ? 0.8f : 0.6f);
        g.setColour (juce::Colours::white.withAlpha (0.10f * facing));
        // Each highlight sits half a ridge step (pi / ridges) after its groove, midway between
        // neighbouring grooves.
        g.drawLine ({ polar (c, capR + 0.6f, angle + pi / (float) ridges), polar (c, bodyR - 0.6f, angle + pi / (float) ridges) }, 0.6f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.drawEllipse (circle (c, bodyR - 0.3f), 0.7f);

    // The cap.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A shadow under the cap, slightly larger and shifted down and right, lifts it off the skirt.
    g.fillEllipse (circle (c.translated (0.3f, 0.6f), capR + 0.4f));
    g.setGradientFill (juce::ColourGradient (colours.capLight, c.x - capR, c.y - capR, colours.capDark, c.x + capR, c.y + capR, false));
    g.fillEllipse (circle (c, capR));

    if (metal)
    {
        // Spun aluminium.
        for (float r = 1.0f; r < capR; r += 1.1f)
        {
            // Rings every 1.1 pixels alternate white and black by the parity of int (r * 3): r 1.0
            // gives 3, black; r 2.1 gives 6, white; r 3.2 gives 9, black. At alpha 0.05 they give
            // a faint turned texture.
            g.setColour ((((int) (r * 3.0f)) % 2 == 0 ? juce::Colours::white : juce::Colours::black).withAlpha (0.05f));
            g.drawEllipse (circle (c, r), 0.5f);
        }
    }

    // A radial gradient (last argument true) centred up and left of the cap's middle, fading to
    // transparent 0.9 cap radii away, gives the glossy spot; it is filled over the whole cap
    // circle.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (metal ? 0.35f : 0.22f), c.x - capR * 0.45f, c.y - capR * 0.55f,
                                juce::Colours::white.withAlpha (0.0f), c.x - capR * 0.45f + capR * 0.9f, c.y - capR * 0.55f, true);
    g.setGradientFill (sheen);
    g.fillEllipse (circle (c, capR));

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawEllipse (circle (c, capR - 0.4f), 0.6f);
}

// Draws the moving part at an explicit centre c, because knobStrip calls it on one shared strip
// with c at each frame's middle. The stroke starts on the cap, at 0.25 or 0.30 of capR, and ends
// just inside the skirt's rim.
void drawKnobPointer (juce::Graphics& g, float size, juce::Point<float> c, float angle, bool metal)
{
    const auto& colours = metal ? metalKnob : blueKnob;
    const auto bodyR = size * (metal ? 0.40f : 0.37f);
    const auto capR = bodyR * (metal ? 0.80f : 0.74f);

    juce::Path pointer;
    pointer.startNewSubPath (polar (c, capR * (metal ? 0.25f : 0.30f), angle));
    pointer.lineTo (polar (c, bodyR - (metal ? 1.6f : 0.9f), angle));

    // Width scales with size but never drops below 1.3 pixels: a 24 pixel blue knob gets 1.32, a
    // 48 pixel one 2.64.
    const auto width = juce::jmax (1.3f, size * (metal ? 0.085f : 0.055f));

    if (metal)
    {
        // A light copy shifted 0.4, 0.5 pixels under the dark stroke makes it read as an engraved
        // groove catching light on its lower edge.
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.strokePath (pointer, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0.4f, 0.5f));
        g.setColour (colours.pointer);
        g.strokePath (pointer, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        // The lit pointer glows over the knob's face only.
        juce::Graphics::ScopedSaveState state (g);
        // The ScopedSaveState above confines this clip to the block. knobStrip draws every frame
        // through one Graphics, so a clip left in place would cut off the following frames, which
        // lie below this one.
        juce::Path face;
        face.addEllipse (circle (c, bodyR - 0.5f));
        g.reduceClipRegion (face);

        // Two wide translucent strokes, at 3.4 and 2.2 times the width and alpha 0.16, stack into
        // a halo that is denser near the pointer.
        for (const auto spread : { 3.4f, 2.2f })
        {
            g.setColour (colours.pointerGlow.withAlpha (0.16f));
            g.strokePath (pointer, juce::PathStrokeType (width * spread, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Then a solid band in the glow colour, with a narrower core in the pointer colour on top.
        g.setColour (colours.pointerGlow);
        g.strokePath (pointer, juce::PathStrokeType (width * 1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colours.pointer);
        g.strokePath (pointer, juce::PathStrokeType (width * 0.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

//==============================================================================
// Screens of the pickers

void drawScreen (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Draws a black rounded border one pixel wide around a vertical gradient. Over it goes a dim
    // grid: one line across the middle and three verticals at quarters of the width, plus a faint
    // highlight row just under the top edge.
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (area, 3.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff06090b), area.getY(), colours::screen, area.getBottom()));
    g.fillRoundedRectangle (area.reduced (1.0f), 2.5f);

    g.setColour (juce::Colour (0xff173038));
    g.drawHorizontalLine ((int) area.getCentreY(), area.getX() + 3.0f, area.getRight() - 3.0f);

    // Verticals fall at i / 4 of the width for i from 1 to 3; a 40 pixel screen at x 0 gets them
    // at 10, 20 and 30.
    for (int i = 1; i < 4; ++i)
        g.drawVerticalLine ((int) (area.getX() + area.getWidth() * (float) i / 4.0f), area.getY() + 3.0f, area.getBottom() - 3.0f);

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + 3.0f, area.getRight() - 3.0f);
}

// Values 0 to 1 across the screen, 1 at the top.
void drawTrace (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& values, bool fillBelow)
{
    // The plot keeps 4 pixels clear on every side. Point i lands at i / (size - 1) of the width,
    // so the first and last values touch the left and right insets. Each value is clamped to 0..1:
    // on a 24 pixel screen the plot is 16 high, and 0.75 lands 4 pixels below its top.
    const auto left = area.getX() + 4.0f, width = area.getWidth() - 8.0f;
    const auto top = area.getY() + 4.0f, height = area.getHeight() - 8.0f;
    juce::Path trace;

    for (size_t i = 0; i < values.size(); ++i)
    {
        const juce::Point<float> p { left + width * (float) i / (float) (values.size() - 1),
                                     top + height * (1.0f - juce::jlimit (0.0f, 1.0f, values[i])) };

        if (i == 0)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }

    if (fillBelow)
    {
        auto area2 = trace;
        area2.lineTo (left + width, top + height + 2.0f);
        area2.lineTo (left, top + height + 2.0f);
        area2.closeSubPath();
        g.setGradientFill (juce::ColourGradient::vertical (colours::trace.withAlpha (0.30f), top, colours::trace.withAlpha (0.02f), top + height));
        g.fillPath (area2);
    }

    // The stroke goes last so it stays on top of the fill.
    glowStroke (g, trace, colours::trace, 1.2f);
}

//==============================================================================
// Seven-segment digits

juce::Path segment (juce::Point<float> a, juce::Point<float> b, float thickness)
{
    // Builds a six-sided bar between a and b whose ends taper to points over half the thickness,
    // so segments meeting at a corner form a mitred joint. Equal y within 0.01 means a horizontal
    // bar running left to right; anything else is built as a vertical bar running down from a to
    // b.
    const auto h = thickness * 0.5f;
    juce::Path p;

    if (std::abs (a.y - b.y) < 0.01f) // horizontal
    {
        p.startNewSubPath (a.x, a.y);
        p.lineTo (a.x + h, a.y - h);
        p.lineTo (b.x - h, b.y - h);
        p.lineTo (b.x, b.y);
        p.lineTo (b.x - h, b.y + h);
        p.lineTo (a.x + h, a.y + h);
    }
    else
    {
        p.startNewSubPath (a.x, a.y);
        p.lineTo (a.x + h, a.y + h);
        p.lineTo (b.x + h, b.y - h);
        p.lineTo (b.x, b.y);
        p.lineTo (b.x - h, b.y - h);
        p.lineTo (a.x - h, a.y + h);
    }

    p.closeSubPath();
    return p;
}
} // namespace

float knobAngle (int frame)
{
    // Maps frame 0 to -135 degrees and the last frame to +135, in radians clockwise from up. With
    // 48 frames, frame 24 gives -135 + 270 * 24 / 47, about 2.9 degrees.
    return (-135.0f + 270.0f * (float) frame / (float) (knobFrames - 1)) * pi / 180.0f;
}

juce::Image knobStrip (int size, bool metal)
{
    // The body is painted once into its own image. The braces end that Graphics before the image
    // is used as a source, so all 48 frames copy the same finished body instead of repainting it.
    auto body = newImage (size, size);
    {
        juce::Graphics g (body);
        drawKnobBody (g, (float) size, metal);
    }

    auto strip = newImage (size, size * knobFrames);
    juce::Graphics g (strip);

    for (int f = 0; f < knobFrames; ++f)
    {
        // Frame f occupies rows f * size to (f + 1) * size, and the pointer is centred in that
        // band.
        g.drawImageAt (body, 0, f * size);
        drawKnobPointer (g, (float) size, { (float) size * 0.5f, (float) (f * size) + (float) size * 0.5f }, knobAngle (f), metal);
    }

    return strip;
}

juce::Image faderCap()
{
    // A 32 by 16 image, the size frameSize gives the fader cap, with the body inset one pixel so
    // the shadow has room.
    auto image = newImage (32, 16);
    juce::Graphics g (image);
    const juce::Rectangle<float> body (1.0f, 1.0f, 30.0f, 13.5f);

    softShadow (g, body, { 0.6f, 1.2f }, 0.7f, false);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff626a74), body.getY(), juce::Colour (0xff1f2429), body.getBottom()));
    g.fillRoundedRectangle (body, 2.0f);

    // Four grip grooves, each a dark row with a light row below it: two above the centre line and
    // two below.
    for (const float y : { 3.5f, 5.5f, 10.5f, 12.5f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawHorizontalLine ((int) y, body.getX() + 2.0f, body.getRight() - 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        g.drawHorizontalLine ((int) y + 1, body.getX() + 2.0f, body.getRight() - 2.0f);
    }

    juce::Path line;
    line.startNewSubPath (3.5f, 8.0f);
    line.lineTo (28.5f, 8.0f);
    // The lit index line across the middle, at y 8.
    glowStroke (g, line, juce::Colour (0xff8fd2ff), 1.4f);

    g.setColour (juce::Colours::white.withAlpha (0.28f));
    g.drawHorizontalLine (1, body.getX() + 2.0f, body.getRight() - 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (body, 2.0f, 0.7f);
    return image;
}

juce::Image leverStrip()
{
    // Two 28 pixel frames in a 20 by 56 image: frame 0 has the bat pointing down, frame 1 up.
    auto strip = newImage (20, 56);
    juce::Graphics g (strip);

    for (int f = 0; f < 2; ++f)
    {
        const juce::Point<float> c { 10.0f, (float) (f * 28) + 14.0f };
        const bool up = f == 1;

        // The threaded bushing and its hex nut.
        juce::Path nut;
        // Hexagonal nut of radius 6.8, turned by pi / 6.
        nut.addPolygon (c, 6, 6.8f, pi / 6.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillPath (nut, juce::AffineTransform::translation (0.6f, 1.0f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc2c8cf), c.x - 6.0f, c.y - 6.0f, juce::Colour (0xff3f454c),
                                                 c.x + 6.0f, c.y + 6.0f, false));
        g.fillPath (nut);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (nut, juce::PathStrokeType (0.6f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff23272b), c.x - 3.6f, c.y - 3.6f, juce::Colour (0xff8a9199),
                                                 c.x + 3.6f, c.y + 3.6f, false));
        g.fillEllipse (circle (c, 3.8f));

        // The bat, leaning up or down towards its tip.
        const juce::Point<float> tip { c.x, c.y + (up ? -10.2f : 10.2f) };
        juce::Path bat;
        // The bat tapers from 4.8 pixels wide at the pivot to 3.2 at the tip, where the ball is
        // drawn.
        bat.startNewSubPath (c.x - 2.4f, c.y);
        bat.lineTo (tip.x - 1.6f, tip.y);
        bat.lineTo (tip.x + 1.6f, tip.y);
        bat.lineTo (c.x + 2.4f, c.y);
        bat.closeSubPath();

        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillPath (bat, juce::AffineTransform::translation (1.0f, 1.4f));
        g.fillEllipse (circle (tip.translated (1.0f, 1.4f), 3.1f));

        // The gradient runs horizontally across the bat (both y values are 0), so the chrome bands
        // run along its length. The extra stops add a bright streak at 0.35 and a mid tone at 0.6.
        juce::ColourGradient chrome (juce::Colour (0xfff4f6f8), c.x - 2.4f, 0.0f, juce::Colour (0xff50575f), c.x + 2.4f, 0.0f, false);
        chrome.addColour (0.35, juce::Colour (0xffffffff));
        chrome.addColour (0.6, juce::Colour (0xff9aa2ab));
        g.setGradientFill (chrome);
        g.fillPath (bat);
        g.fillEllipse (circle (c, 2.4f));

        juce::ColourGradient ball (juce::Colours::white, tip.x - 1.2f, tip.y - 1.4f, juce::Colour (0xff5a616a), tip.x + 3.0f, tip.y + 3.0f, true);
        g.setGradientFill (ball);
        g.fillEllipse (circle (tip, 3.1f));
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawEllipse (circle (tip, 3.1f), 0.5f);
    }

    return strip;
}

juce::Image powerStrip()
{
    // Two 24 pixel frames: a metal bezel of radius 10.6, a dark well at 8.9 and the button at 8.2,
    // with the light in its middle.
    auto strip = newImage (24, 48);
    juce::Graphics g (strip);

    for (int f = 0; f < 2; ++f)
    {
        const juce::Point<float> c { 12.0f, (float) (f * 24) + 12.0f };
        const bool lit = f == 1;

        softShadow (g, circle (c, 10.6f), { 0.5f, 1.0f }, 0.6f, true);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9aa3ad), c.x - 10.0f, c.y - 10.0f, juce::Colour (0xff262b31),
                                                 c.x + 9.0f, c.y + 10.0f, false));
        g.fillEllipse (circle (c, 10.6f));
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.fillEllipse (circle (c, 8.9f));

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff434a53), c.x - 7.0f, c.y - 7.0f, juce::Colour (0xff181b1f),
                                                 c.x + 7.0f, c.y + 7.0f, false));
        g.fillEllipse (circle (c, 8.2f));
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawEllipse (circle (c, 7.8f), 0.6f);

        // The lit frame adds an orange ring and a glowing dot; the unlit one shows a dark recess
        // with the dim lens gradient.
        if (lit)
        {
            g.setColour (colours::ledOrange.withAlpha (0.35f));
            g.drawEllipse (circle (c, 8.6f), 1.0f);
            glowDot (g, c, 2.9f, 7.5f, colours::ledOrange);
        }
        else
        {
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.fillEllipse (circle (c, 3.4f));
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a2c1a), c.x - 1.5f, c.y - 1.5f, colours::ledGhost,
                                                     c.x + 2.0f, c.y + 2.0f, true));
            g.fillEllipse (circle (c, 2.7f));
        }
    }

    return strip;
}

juce::Image linkStrip()
{
    // Two 18 pixel frames; the 15.5 pixel body leaves room for its shadow.
    auto strip = newImage (18, 36);
    juce::Graphics g (strip);

    for (int f = 0; f < 2; ++f)
    {
        const bool lit = f == 1;
        const juce::Rectangle<float> body (1.0f, (float) (f * 18) + 1.0f, 15.5f, 15.5f);
        const auto c = body.getCentre();

        softShadow (g, body, { 0.5f, 1.0f }, 0.6f, false);
        g.setGradientFill (juce::ColourGradient::vertical (lit ? juce::Colour (0xff2b4d6e) : juce::Colour (0xff363c44), body.getY(),
                                                           lit ? juce::Colour (0xff14273a) : juce::Colour (0xff1a1e23), body.getBottom()));
        g.fillRoundedRectangle (body, 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawRoundedRectangle (body, 3.0f, 0.7f);
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawHorizontalLine ((int) body.getY() + 1, body.getX() + 3.0f, body.getRight() - 3.0f);

        // Two links of a chain across the diagonal.
        juce::Path chain;
        // Two rounded links overlap, offset 2.1 pixels either side of the centre, and are then
        // turned 45 degrees about the centre as one path.
        chain.addRoundedRectangle (juce::Rectangle<float> (7.4f, 4.2f).withCentre (c.translated (-2.1f, 0.0f)), 2.1f);
        chain.addRoundedRectangle (juce::Rectangle<float> (7.4f, 4.2f).withCentre (c.translated (2.1f, 0.0f)), 2.1f);
        chain.applyTransform (juce::AffineTransform::rotation (-pi * 0.25f, c.x, c.y));

        if (lit)
        {
            glowStroke (g, chain, juce::Colour (0xff8fd6ff), 1.2f);
        }
        else
        {
            g.setColour (juce::Colour (0xff7d8894));
            g.strokePath (chain, juce::PathStrokeType (1.2f));
        }
    }

    return strip;
}

juce::Image digitStrip()
{
    // Segments a to g as bits 0 to 6.
    static const int patterns[] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x40, 0x00 };
    // Twelve 12 by 18 frames, where frame f draws the segments set in patterns[f]; the strip's
    // order therefore follows the table.
    auto strip = newImage (12, 18 * 12);
    juce::Graphics g (strip);

    for (int f = 0; f < 12; ++f)
    {
        const auto top = (float) (f * 18);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0d0604), top, juce::Colour (0xff170b07), top + 18.0f));
        g.fillRect (0.0f, top, 12.0f, 18.0f);

        const float x0 = 2.6f, x1 = 9.4f, y0 = top + 2.4f, ym = top + 9.0f, y1 = top + 15.6f, t = 1.7f, gap = 0.55f;
        // Segments are listed in bit order: top, upper right, lower right, bottom, lower left,
        // upper left, middle. gap shortens each one so the tips do not touch.
        const juce::Path segments[] = {
            segment ({ x0 + gap, y0 }, { x1 - gap, y0 }, t), segment ({ x1, y0 + gap }, { x1, ym - gap }, t),
            segment ({ x1, ym + gap }, { x1, y1 - gap }, t), segment ({ x0 + gap, y1 }, { x1 - gap, y1 }, t),
            segment ({ x0, ym + gap }, { x0, y1 - gap }, t), segment ({ x0, y0 + gap }, { x0, ym - gap }, t),
            segment ({ x0 + gap, ym }, { x1 - gap, ym }, t),
        };

        // All unlit ghosts are drawn before any lit segment, so the 2.2 pixel halos around lit
        // segments overlap the ghosts instead of being covered by them.
        for (int s = 0; s < 7; ++s)
        {
            if ((patterns[f] & (1 << s)) == 0)
            {
                g.setColour (colours::ledGhost);
                g.fillPath (segments[s]);
            }
        }

        for (int s = 0; s < 7; ++s)
        {
            if ((patterns[f] & (1 << s)) != 0)
            {
                g.setColour (colours::ledOrange.withAlpha (0.22f));
                g.strokePath (segments[s], juce::PathStrokeType (2.2f));
                g.setColour (colours::ledOrange);
                g.fillPath (segments[s]);
                g.setColour (juce::Colour (0xffffc09a).withAlpha (0.55f));
                g.strokePath (segments[s], juce::PathStrokeType (0.3f));
            }
        }
    }

    return strip;
}

juce::Image lfoStrip()
{
    // One 40 by 24 screen per Lfo wave, in wave order.
    auto strip = newImage (40, 24 * Lfo::numWaves);
    juce::Graphics g (strip);

    Lfo lfo;
    lfo.prepare (48000.0, 1);

    // The random waves drawn from fixed values: one held or glided level per quarter.
    const float randomLevels[] = { 0.30f, 0.85f, 0.15f, 0.70f, 0.40f };
    constexpr int points = 160;

    for (int wave = 0; wave < Lfo::numWaves; ++wave)
    {
        lfo.wave = wave;
        std::vector<float> values;

        for (int i = 0; i < points; ++i)
        {
            // p stays below 1, so the quarter index is at most 3 and quarter + 1 at most 4, the
            // last of the five levels. The final point, p 0.9999, sets previousTarget 0.70 and
            // target 0.40. Both are set again before every sample, so each quarter gets its own
            // pair of levels.
            const auto p = juce::jmin ((float) i / (float) (points - 1), 0.9999f);
            const auto quarter = juce::jlimit (0, 3, (int) (p * 4.0f));
            lfo.previousTarget = randomLevels[quarter];
            lfo.target = randomLevels[quarter + 1];
            values.push_back (lfo.waveValue (p));
        }

        const juce::Rectangle<float> area (0.0f, (float) (wave * 24), 40.0f, 24.0f);
        drawScreen (g, area);
        drawTrace (g, area, values, false);
    }

    return strip;
}

juce::Image filterStrip()
{
    auto strip = newImage (40, 24 * 3);
    juce::Graphics g (strip);
    constexpr int points = 120;
    constexpr double q = 1.6;

    for (int type = 0; type < 3; ++type)
    {
        std::vector<float> values;

        for (int i = 0; i < points; ++i)
        {
            // Three decades around the cutoff, on a log axis.
            const auto ratio = std::pow (10.0, -1.5 + 3.0 * i / (points - 1));
            // s = j * ratio, the frequency relative to the cutoff, runs from 10^-1.5 to 10^1.5
            // (about 0.032 to 31.6), evenly spaced on a log scale. The denominator s^2 + s/q + 1
            // is shared by all three responses.
            const std::complex<double> s (0.0, ratio);
            const auto denominator = s * s + s / q + 1.0;
            // Type 0 is low pass (numerator 1), type 1 band pass (s / q) and type 2 high pass
            // (s^2).
            const auto numerator = type == 0 ? std::complex<double> (1.0) : (type == 1 ? s / q : s * s);
            // Gain in dB; the 1e-9 keeps the log finite where the magnitude nears zero. At the
            // cutoff (ratio 1) the denominator is j/1.6, so the low pass has gain 1.6, about +4.1
            // dB.
            const auto db = 20.0 * std::log10 (std::abs (numerator / denominator) + 1.0e-9);
            // Gain is clamped to -36..+8 dB and mapped onto 0..1, so +4.1 dB draws at about 0.91
            // of the height.
            values.push_back ((float) juce::jmap (juce::jlimit (-36.0, 8.0, db), -36.0, 8.0, 0.0, 1.0));
        }

        const juce::Rectangle<float> area (0.0f, (float) (type * 24), 40.0f, 24.0f);
        drawScreen (g, area);
        drawTrace (g, area, values, true);
    }

    return strip;
}

juce::Image nameBox()
{
    // A 196 by 24 tile whose features all span the full width, which lets it be stretched
    // sideways.
    auto image = newImage (196, 24);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff040607), 0.0f, juce::Colour (0xff10151a), 24.0f));
    g.fillAll();

    // Faint scan lines on every other row, from 3 to 21.
    for (int y = 3; y < 23; y += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.018f));
        g.fillRect (0, y, 196, 1);
    }

    // Two dark rows at the top and a faint light row at the bottom make the box look recessed.
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.fillRect (0, 0, 196, 1);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (0, 1, 196, 1);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (0, 23, 196, 1);
    return image;
}

juce::Image arrowStrip (bool next)
{
    auto strip = newImage (24, 48);
    juce::Graphics g (strip);

    for (int f = 0; f < 2; ++f)
    {
        const bool pressed = f == 1;
        const juce::Rectangle<float> body (1.0f, (float) (f * 24) + 1.0f, 21.5f, 21.5f);

        // A pressed frame loses its shadow and top highlight and takes a darker, inverted
        // gradient.
        if (! pressed)
            softShadow (g, body, { 0.5f, 1.0f }, 0.6f, false);

        g.setGradientFill (juce::ColourGradient::vertical (pressed ? juce::Colour (0xff14181c) : juce::Colour (0xff3d444d), body.getY(),
                                                           pressed ? juce::Colour (0xff262b31) : juce::Colour (0xff1e2328), body.getBottom()));
        g.fillRoundedRectangle (body, 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.85f));
        g.drawRoundedRectangle (body, 3.0f, 0.8f);

        if (! pressed)
        {
            g.setColour (juce::Colours::white.withAlpha (0.16f));
            g.drawHorizontalLine ((int) body.getY() + 1, body.getX() + 3.0f, body.getRight() - 3.0f);
        }

        // The arrow moves 0.5 right and 1 down when pressed, as if pushed in.
        const auto c = body.getCentre().translated (pressed ? 0.5f : 0.0f, pressed ? 1.0f : 0.0f);
        const auto d = next ? 1.0f : -1.0f;
        juce::Path arrow;
        // d mirrors the triangle: for next, the base is at x - 3 and the tip at x + 4, pointing
        // right; for previous it is the reverse.
        arrow.addTriangle (c.x - 3.0f * d, c.y - 4.5f, c.x - 3.0f * d, c.y + 4.5f, c.x + 4.0f * d, c.y);

        if (pressed)
        {
            glowStroke (g, arrow, juce::Colour (0xffe05818), 0.6f);
            g.setColour (juce::Colour (0xffff7a2a));
            g.fillPath (arrow);
        }
        else
        {
            // A dark copy 0.7 pixels higher shows above the light arrow, for an engraved look.
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.fillPath (arrow, juce::AffineTransform::translation (0.0f, -0.7f));
            g.setColour (juce::Colour (0xffc3cfdb));
            g.fillPath (arrow);
        }
    }

    return strip;
}
} // namespace skin

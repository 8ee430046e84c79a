/*
 * Draws the skin's shared primitives straight into a caller's juce::Graphics, using fixed colours,
 * offsets and alphas so repeated runs give the same pixels. Layered looks come from drawing one
 * shape several times: widest or darkest first, then the crisp body last on top. That order puts
 * shadows under plates, lips under wells and halos under glowing lines. brushedFill is the only
 * function with randomness, and it uses a Random seeded by its caller, so its grain depends only
 * on the seed and the area.
 */
#include "SkinPainter.h"

namespace skin
{
juce::Image newImage (int width, int height)
{
    // jmax keeps both sides at least 1, so a zero or negative size still makes a valid image; the
    // final true clears it to transparent.
    return juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
}

void brushedFill (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom, int seed, float grain)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, (float) area.getY(), bottom, (float) area.getBottom()));
    g.fillRect (area);

    // Brushing: each row a little lighter or darker, with longer streaks along it.
    juce::Random random (seed);

    // Each row gets one shade in [-grain, grain]: a positive value lightens with white at that
    // alpha, a negative one darkens with black at its magnitude, so the default 0.035 moves a row
    // by at most 3.5%. The Random calls for each row come in a fixed order (shade, streak count,
    // then three per streak), and that order fixes the pattern for a seed; adding or reordering a
    // call changes the grain.
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto shade = (random.nextFloat() - 0.5f) * 2.0f * grain;
        g.setColour (shade > 0.0f ? juce::Colours::white.withAlpha (shade) : juce::Colours::black.withAlpha (-shade));
        g.fillRect (area.getX(), y, area.getWidth(), 1);

        // nextInt (3) gives 0 to 2 streaks per row. A streak starts anywhere across the width and
        // runs 20 plus up to a third of the width, and jmin stops it at the right edge. For
        // example, one starting 10 pixels from the right edge is 10 pixels long. The jmax (1, …)
        // guards keep nextInt's bound positive for areas under 3 pixels wide.
        for (int streaks = random.nextInt (3); streaks > 0; --streaks)
        {
            const auto length = 20 + random.nextInt (juce::jmax (1, area.getWidth() / 3));
            const auto x = area.getX() + random.nextInt (juce::jmax (1, area.getWidth()));
            const auto streak = (random.nextFloat() - 0.5f) * 2.0f * grain;
            g.setColour (streak > 0.0f ? juce::Colours::white.withAlpha (streak) : juce::Colours::black.withAlpha (-streak));
            g.fillRect (x, y, juce::jmin (length, area.getRight() - x), 1);
        }
    }
}

void raisedPlate (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour top, juce::Colour bottom)
{
    // Drop shadow, down and to the right, away from the light.
    for (int i = 3; i >= 1; --i)
    {
        // The three 0.16 passes stack, so the shadow is darkest close to the plate. Pass i = 3
        // sits 1.8 right and 2.7 down, grown by 1.5 with radius + 3, and i = 1 sits only 0.6 right
        // and 0.9 down.
        g.setColour (juce::Colours::black.withAlpha (0.16f));
        g.fillRoundedRectangle (area.translated ((float) i * 0.6f, (float) i * 0.9f).expanded ((float) i * 0.5f), radius + (float) i);
    }

    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillRoundedRectangle (area, radius);

    juce::Path edge;
    // The outline is inset half a pixel so a 1-pixel stroke of a plate on whole-pixel coordinates
    // stays inside it. The diagonal gradient makes the upper-left edge bevelLight and the
    // lower-right edge bevelDark.
    edge.addRoundedRectangle (area.reduced (0.5f), radius);
    g.setGradientFill (juce::ColourGradient (colours::bevelLight, area.getX(), area.getY(),
                                             colours::bevelDark, area.getRight(), area.getBottom(), false));
    g.strokePath (edge, juce::PathStrokeType (1.0f));

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // The highlight is inset by the radius at both ends so it stays off the rounded corners.
    g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + radius, area.getRight() - radius);
}

void sunkenWell (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour inside)
{
    // The lit lip below and right, then the dark cut.
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    // The lit lip is shifted 0.5 right and 1 down, and the black cut covers it unshifted, so only
    // a sliver of the lip shows below and right. Both are 1 pixel larger than the well, so they
    // remain as a rim once the inside is filled.
    g.fillRoundedRectangle (area.translated (0.5f, 1.0f).expanded (1.0f), radius + 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRoundedRectangle (area.expanded (1.0f), radius + 1.0f);

    // The inside runs from darker at the top to its own colour 10 pixels down. A well shorter than
    // 10 pixels reaches its colour at its bottom instead.
    g.setGradientFill (juce::ColourGradient::vertical (inside.darker (0.4f), area.getY(), inside, area.getY() + juce::jmin (10.0f, area.getHeight())));
    g.fillRoundedRectangle (area, radius);

    // The inner shadow under the top edge.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawHorizontalLine ((int) area.getY(), area.getX() + radius * 0.5f, area.getRight() - radius * 0.5f);
}

void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    // The screw's shadow is offset down and right like the plates' shadows.
    const auto r = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (r.translated (0.6f, 0.9f).expanded (0.6f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb7bec6), r.getX(), r.getY(),
                                             juce::Colour (0xff474d54), r.getRight(), r.getBottom(), false));
    g.fillEllipse (r);
    g.setColour (juce::Colour (0xff1a1d20));
    g.drawEllipse (r.reduced (0.25f), 0.6f);

    juce::Path cross;
    const auto len = radius * 0.62f;

    for (int i = 0; i < 2; ++i)
    {
        // There are two slots, at slotAngle and at slotAngle + 90°, each reaching 0.62·radius
        // either side of the centre.
        const auto a = slotAngle + (float) i * juce::MathConstants<float>::halfPi;
        const juce::Point<float> d { std::cos (a) * len, std::sin (a) * len };
        cross.startNewSubPath (centre - d);
        cross.lineTo (centre + d);
    }

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    // The light copy is shifted (0.4, 0.5) under the dark stroke, so a lit edge shows below and
    // right of each slot.
    g.strokePath (cross, juce::PathStrokeType (radius * 0.28f), juce::AffineTransform::translation (0.4f, 0.5f));
    g.setColour (juce::Colour (0xff202327));
    g.strokePath (cross, juce::PathStrokeType (radius * 0.28f));
}

void engrave (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> origin, juce::Colour fill)
{
    juce::GlyphArrangement glyphs;
    // origin is the left end of the baseline. The same glyphs are drawn three times: white 1 pixel
    // down for the lit lower lip, dark 0.6 up for the cut's shadow, then the fill on the true
    // baseline over both.
    glyphs.addLineOfText (font, text, origin.x, origin.y);

    g.setColour (juce::Colours::white.withAlpha (0.10f));
    glyphs.draw (g, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    glyphs.draw (g, juce::AffineTransform::translation (0.0f, -0.6f));
    g.setColour (fill);
    glyphs.draw (g);
}

void engravedRule (juce::Graphics& g, float x1, float x2, float y)
{
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // The dark line sits at y and the lit line one row below it, so the rule reads as a groove.
    g.drawLine (x1, y, x2, y, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawLine (x1, y + 1.0f, x2, y + 1.0f, 1.0f);
}

void glowStroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;

    // Halo widths are width + 2·i·width; for width 2 that gives 14, 10 and 6, each at 0.10 alpha,
    // drawn widest first. Next to the line all three overlap to about 0.27 alpha.
    for (int i = 3; i >= 1; --i)
    {
        g.setColour (colour.withAlpha (0.10f));
        g.strokePath (path, juce::PathStrokeType (width + (float) i * 2.0f * width, joint, juce::PathStrokeType::rounded));
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, joint, juce::PathStrokeType::rounded));
}

void glowDot (juce::Graphics& g, juce::Point<float> centre, float radius, float glowRadius, juce::Colour colour)
{
    // The halo fades from 0.55 alpha at the centre to clear at glowRadius. The core's brighter
    // stop sits 0.3·radius up and left, putting its highlight toward the light.
    juce::ColourGradient glow (colour.withAlpha (0.55f), centre, colour.withAlpha (0.0f), centre.translated (glowRadius, 0.0f), true);
    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (glowRadius * 2.0f, glowRadius * 2.0f).withCentre (centre));

    juce::ColourGradient core (colour.brighter (0.8f), centre.translated (-radius * 0.3f, -radius * 0.3f), colour,
                               centre.translated (radius, radius), true);
    g.setGradientFill (core);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
}
} // namespace skin

/*
 * Renders the skin's large pictures from the geometry tables: the upper-panel background, the rack
 * rail strip and one image per rack module. Each picture starts as a transparent image with a
 * brushed finish and bands. It then draws wells, plates, rules, engraving and screws wherever
 * layoutControls, plates, dividers and the placed labels and titles put them. The placed texts are
 * used twice: once for engraving, and again through takenAreas so corner screws avoid every
 * control, bezel and piece of text. A module image is drawn in its own pixels, so
 * editor-coordinate boxes are shifted by the module's offset before drawing.
 */
#include "SkinPanels.h"

#include "SkinGeometry.h"
#include "SkinPainter.h"

namespace skin
{
namespace
{
// The background and the rail are drawn at this full size; the rail spans editorWidth.
constexpr int editorWidth = 1022, editorHeight = 626;

juce::Colour fromHsb (const HsbColour& c, float saturationScale = 1.0f, float brightness = -1.0f)
{
    // Hue is divided by 360, and saturation and brightness by 100. A brightness argument of 0 or
    // more replaces the stored brightness, while the default -1 keeps it. For example, saturation
    // 80 with scale 0.28 gives 0.224.
    return juce::Colour::fromHSV ((float) c.hue / 360.0f, (float) c.saturation / 100.0f * saturationScale,
                                  brightness >= 0.0f ? brightness : (float) c.brightness / 100.0f, 1.0f);
}

// Letters set one by one with extra space between them (the font itself is never restyled).
void spacedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> origin, float spacing,
                 juce::Colour fill)
{
    auto x = origin.x;

    // Each letter is engraved on its own, and x advances by that letter's width plus spacing, so
    // pair kerning is lost.
    for (int i = 0; i < text.length(); ++i)
    {
        const auto letter = juce::String::charToString (text[i]);
        engrave (g, font, letter, { x, origin.y }, fill);
        x += font.getStringWidthFloat (letter) + spacing;
    }
}

float spacedWidth (const juce::Font& font, const juce::String& text, float spacing)
{
    float width = 0.0f;

    for (int i = 0; i < text.length(); ++i)
        width += font.getStringWidthFloat (juce::String::charToString (text[i])) + (i + 1 < text.length() ? spacing : 0.0f);

    return width;
}

// Small screws in the corners of an area wherever nothing else stands.
void cornerScrews (juce::Graphics& g, juce::Rectangle<int> area, juce::Point<int> offset, const std::vector<juce::Rectangle<float>>& taken,
                   bool skipTopLeft)
{
    // Corners sit 7 pixels in from each edge, in the order top-left, top-right, bottom-left,
    // bottom-right; skipTopLeft starts at index 1. Each 9×9 box is tested against taken in the
    // same coordinates as area. Only the drawn screw is moved by offset into the image. The slot
    // angle grows by 0.4 per corner.
    const juce::Point<int> corners[] = { { area.getX() + 7, area.getY() + 7 }, { area.getRight() - 7, area.getY() + 7 },
                                         { area.getX() + 7, area.getBottom() - 7 }, { area.getRight() - 7, area.getBottom() - 7 } };

    for (size_t i = skipTopLeft ? 1 : 0; i < std::size (corners); ++i)
    {
        const auto box = juce::Rectangle<float> (9.0f, 9.0f).withCentre (corners[i].toFloat());
        bool free = true;

        for (const auto& t : taken)
            free = free && ! t.intersects (box);

        if (free)
            screw (g, (corners[i] - offset).toFloat(), 3.0f, 0.35f + 0.4f * (float) i);
    }
}

std::vector<juce::Rectangle<float>> takenAreas (const std::vector<PlacedText>& texts)
{
    std::vector<juce::Rectangle<float>> taken;

    // Every control is listed, from every module and the upper panel, with a 1-pixel margin; text
    // ink also gets 1 pixel, bezels none.
    for (const auto& c : layoutControls())
        taken.push_back (c.bounds.toFloat().expanded (1.0f));

    for (const auto& b : bezelAreas())
        taken.push_back (b.toFloat());

    for (const auto& t : texts)
        taken.push_back (t.ink.expanded (1.0f));

    return taken;
}

void drawWells (juce::Graphics& g, int module, juce::Point<int> offset)
{
    for (const auto& c : layoutControls())
    {
        // A module of -1 selects the upper panel, matching ControlBox::rackModule. Subtracting
        // offset moves editor coordinates into the image.
        if (c.rackModule != module)
            continue;

        const auto area = c.bounds.translated (-offset.x, -offset.y).toFloat();

        // Only seven-segment and custom controls get wells; every other kind draws nothing here.
        if (c.kind == ControlKind::sevenSeg)
            sunkenWell (g, area.expanded (1.0f), 1.5f, juce::Colour (0xff0f0705));
        else if (c.kind == ControlKind::custom)
            sunkenWell (g, area.expanded (1.0f), 2.5f, colours::well);
    }
}

void drawFaderTracks (juce::Graphics& g)
{
    for (const auto& f : DefaultLayout::faders)
    {
        // The cap's centre runs from 3 to travel - 3 pixels below the layout's centre.
        const auto cx = (float) f.x, top = (float) f.y + 3.0f, bottom = (float) (f.y + f.travel) - 3.0f;
        // Tracks with 60 or more pixels of travel get 11 ticks, shorter ones 5. For travel 60, the
        // ticks run from y + 3 to y + 57, 5.4 apart. Each position is rounded, then +0.5 centres
        // the 1-pixel line on a row. Both ends and index ticks/2 are 6 pixels long, the rest 4,
        // starting 8 pixels either side of the centre.
        const int ticks = f.travel >= 60 ? 11 : 5;

        for (int i = 0; i < ticks; ++i)
        {
            const auto y = std::round (top + (bottom - top) * (float) i / (float) (ticks - 1)) + 0.5f;
            const auto length = (i == 0 || i == ticks - 1 || i == ticks / 2) ? 6.0f : 4.0f;
            g.setColour (juce::Colour (0xff8d9aa8).withAlpha (0.75f));
            g.drawLine (cx - 8.0f - length, y, cx - 8.0f, y, 1.0f);
            g.drawLine (cx + 8.0f, y, cx + 8.0f + length, y, 1.0f);
        }

        // The slot is 4 pixels wide and reaches 3 pixels past the cap's extreme centres at both
        // ends.
        sunkenWell (g, { cx - 2.0f, top - 3.0f, 4.0f, bottom - top + 6.0f }, 2.0f, juce::Colour (0xff050607));
    }
}

// A small printed picture of the envelope's four stages.
void drawEnvelopeIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The shape is five points: bottom-left, a peak 20% across the top, down to 42% height at 42%
    // across, level to 74%, then bottom-right.
    const juce::Point<float> points[] = {
        area.getBottomLeft(),
        { area.getX() + area.getWidth() * 0.2f, area.getY() },
        { area.getX() + area.getWidth() * 0.42f, area.getY() + area.getHeight() * 0.42f },
        { area.getX() + area.getWidth() * 0.74f, area.getY() + area.getHeight() * 0.42f },
        area.getBottomRight(),
    };

    juce::Path shape;
    shape.startNewSubPath (points[0]);

    for (size_t i = 1; i < std::size (points); ++i)
        shape.lineTo (points[i]);

    // The filled copy is closed, but the stroked shape stays open, so no line is drawn along its
    // bottom; the rule drawn under it marks that edge.
    auto filled = shape;
    filled.closeSubPath();
    g.setGradientFill (juce::ColourGradient::vertical (colours::title.withAlpha (0.22f), area.getY(), colours::title.withAlpha (0.03f),
                                                       area.getBottom()));
    g.fillPath (filled);

    engravedRule (g, area.getX() - 3.0f, area.getRight() + 3.0f, area.getBottom() + 0.5f);
    g.setColour (colours::title.withAlpha (0.75f));
    g.strokePath (shape, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Dots go only on the three inner points, not on the two ends at the base.
    for (size_t i = 1; i + 1 < std::size (points); ++i)
    {
        g.setColour (colours::title);
        g.fillEllipse (juce::Rectangle<float> (3.4f, 3.4f).withCentre (points[i]));
    }
}
} // namespace

juce::Image backgroundComposite (const SkinFonts& fonts)
{
    auto image = newImage (editorWidth, editorHeight);
    juce::Graphics g (image);

    // Seed 11 fixes the background grain.
    brushedFill (g, { 0, 0, editorWidth, editorHeight }, juce::Colour (0xff22272d), juce::Colour (0xff1a1e22), 11);

    // The header band.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xf0111316), 0.0f, juce::Colour (0xe0181b1f), (float) headerHeight));
    g.fillRect (0, 0, editorWidth, headerHeight);
    // A dark last header row over a faint light row below it gives the band an engraved lower
    // edge.
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.fillRect (0, headerHeight - 1, editorWidth, 1);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (0, headerHeight, editorWidth, 1);

    for (const auto x : { 10.0f, 1012.0f })
        for (const auto y : { 10.0f, 38.0f })
            screw (g, { x, y }, 3.4f, 0.3f + x * 0.001f + y * 0.01f);

    // The name plate.
    const auto logoInk = inkBounds (fonts.logo, "ORVANE");
    // The name's baseline is set so its ink centres on y = 24, half of the 48-pixel header, and is
    // rounded to a whole pixel. The subtitle starts 12 pixels after the name's last letter, with
    // its baseline chosen so both ink bottoms line up.
    const juce::Point<float> logoOrigin { 26.0f, std::round (24.0f - logoInk.getCentreY()) };
    spacedText (g, fonts.logo, "ORVANE", logoOrigin, 3.5f, juce::Colour (0xffe3eaf1));
    const auto logoRight = logoOrigin.x + spacedWidth (fonts.logo, "ORVANE", 3.5f);
    const auto subInk = inkBounds (fonts.subtitle, "SPECTRAL VOCODER");
    spacedText (g, fonts.subtitle, "SPECTRAL VOCODER", { logoRight + 12.0f, std::round (logoOrigin.y + logoInk.getBottom() - subInk.getBottom()) },
                1.6f, colours::title);

    // The effect rack's bay, sunk below the panel.
    const juce::Rectangle<int> bay (0, RackLayout::stripTop, editorWidth, RackLayout::stripHeight);
    // The bay is filled dark, then gets grooves every 4 rows starting 3 in (a dark row with a
    // faint light row under it), then a shadow over its top 10 rows.
    g.setColour (juce::Colour (0xff0c0e11));
    g.fillRect (bay);

    for (int y = bay.getY() + 3; y < bay.getBottom(); y += 4)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (0, y, editorWidth, 1);
        g.setColour (juce::Colours::white.withAlpha (0.025f));
        g.fillRect (0, y + 1, editorWidth, 1);
    }

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.8f), (float) bay.getY(),
                                                       juce::Colours::transparentBlack, (float) bay.getY() + 10.0f));
    g.fillRect (bay.withHeight (10));

    // Plates are drawn before wells, tracks and engraving so everything after sits on top of them.
    for (const auto& plate : plates())
        raisedPlate (g, plate.area.toFloat(), 5.0f, colours::plateTop, colours::plateBottom);

    // The offset is zero because the background already uses editor coordinates.
    drawWells (g, -1, {});
    drawFaderTracks (g);
    drawEnvelopeIcon (g, { 646.0f, 338.0f, 50.0f, 44.0f });

    const auto titles = placeTitles (fonts.title);
    auto labels = placeLabels (fonts.label);

    for (const auto& t : titles)
        engrave (g, fonts.title, t.text, t.origin, colours::title);

    for (const auto& d : dividers())
    {
        // The rule starts 6 pixels past the ink of the placed title whose text matches; if more
        // than one matches, the first one is used. With no match, it starts at d.left.
        const auto title = std::find_if (titles.begin(), titles.end(), [&] (auto& t) { return t.text == d.title; });
        const auto start = title != titles.end() ? title->ink.getRight() + 6.0f : (float) d.left;
        engravedRule (g, start, (float) d.right, (float) d.y);
    }

    // Only upper-panel labels are engraved here; rack labels go on their module's image.
    for (const auto& l : labels)
        if (l.rackModule < 0)
            engrave (g, fonts.label, l.text, l.origin, colours::label);

    // Screws avoid titles as well as labels; the top-left corner of every plate is skipped.
    auto texts = labels;
    texts.insert (texts.end(), titles.begin(), titles.end());
    const auto taken = takenAreas (texts);

    for (const auto& plate : plates())
        cornerScrews (g, plate.area, {}, taken, true);

    return image;
}

juce::Image rackRail()
{
    auto image = newImage (editorWidth, RackLayout::stripHeight);
    juce::Graphics g (image);

    // The top rail runs from 0 to railClearTop and the bottom one from railClearBottom to the
    // strip's end. The rows between are never drawn and stay transparent.
    for (const auto& rail : { juce::Rectangle<int> (0, 0, editorWidth, railClearTop),
                              juce::Rectangle<int> (0, railClearBottom, editorWidth, RackLayout::stripHeight - railClearBottom) })
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff79818a), (float) rail.getY(), juce::Colour (0xff2c3137),
                                                           (float) rail.getBottom()));
        g.fillRect (rail);
        // A light first row and a dark last row give each rail a raised edge.
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.fillRect (rail.withHeight (1));
        g.setColour (juce::Colours::black.withAlpha (0.85f));
        g.fillRect (rail.withTrimmedTop (rail.getHeight() - 1));

        // Mounting slots along the rail.
        for (int x = 28; x < editorWidth - 20; x += 48)
        {
            // Slots start at x = 28 and repeat every 48 pixels while x < editorWidth - 20. Each is
            // a dark slot drawn over a light copy 0.8 pixels lower.
            const juce::Rectangle<float> slot ((float) x, (float) rail.getCentreY() - 1.5f, 9.0f, 3.0f);
            g.setColour (juce::Colours::white.withAlpha (0.18f));
            g.fillRoundedRectangle (slot.translated (0.0f, 0.8f), 1.5f);
            g.setColour (juce::Colour (0xff0a0b0d));
            g.fillRoundedRectangle (slot, 1.5f);
        }

        for (const auto x : { 9.0f, (float) editorWidth - 9.0f })
            screw (g, { x, (float) rail.getCentreY() + 0.5f }, 2.6f, 0.5f + x * 0.001f);
    }

    return image;
}

juce::Image effectPanel (int module, const SkinFonts& fonts)
{
    // module indexes rackModuleLayouts directly, and the panel's top-left in editor coordinates
    // becomes the offset.
    const auto& layout = rackModuleLayouts[module];
    const juce::Point<int> offset { layout.x, layout.y };
    auto image = newImage (layout.width, layout.height);
    juce::Graphics g (image);

    // The fill uses the module's header hue at 28% of its saturation, from brightness 0.235 at the
    // top to 0.17 at the bottom. Seed 100 + module gives each module its own fixed grain.
    brushedFill (g, { 0, 0, layout.width, layout.height }, fromHsb (layout.header, 0.28f, 0.235f), fromHsb (layout.header, 0.28f, 0.17f),
                 100 + module, 0.03f);

    // The strip draws its header band over the top.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // The header rows are darkened. Then a light row under the header, a light left column, and
    // dark right and bottom edges frame the panel.
    g.fillRect (0, 0, layout.width, RackLayout::headerHeight);

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRect (0, RackLayout::headerHeight, layout.width, 1);
    g.fillRect (0, 0, 1, layout.height);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (layout.width - 1, 0, 1, layout.height);
    g.fillRect (0, layout.height - 1, layout.width, 1);

    drawWells (g, module, offset);

    const auto labels = placeLabels (fonts.label);

    for (const auto& l : labels)
        if (l.rackModule == module)
            engrave (g, fonts.label, l.text, l.origin - offset.toFloat(), colours::label);

    const auto taken = takenAreas (labels);
    // Corners are passed in editor coordinates below the header, so taken needs no shift; offset
    // moves only the drawn screws. All four corners are allowed here.
    cornerScrews (g, juce::Rectangle<int> (layout.x, layout.y, layout.width, layout.height).withTrimmedTop (RackLayout::headerHeight),
                  offset, taken, false);
    return image;
}
} // namespace skin

/*
 * Shows a sequence either as a spectrogram image or as a waterfall of level rows over a visible
 * frame range, with trim and loop bands, a ruler and a playhead drawn on top, and edits the
 * sequence with the mouse. The plot is rendered into a cached image by rebuildImage whenever the
 * range, size or levels change; paint only draws that image and the overlays. setVisibleRange is
 * the one path for zoom, pan and scrolling. mouseDown picks a drag mode from the geometry's hit
 * test, and the drag then moves trim or loop markers, pans, or paints levels with a brush,
 * reporting changes through onEdited or onMarkersChanged.
 */
#include "SequenceView.h"

#include "LevelBrush.h"
#include "SequenceEditorColours.h"
#include "SequenceRuler.h"
#include "SpectrumColourMap.h"
#include "WaterfallGeometry.h"

#include <cmath>
#include <vector>

namespace colours = SequenceEditorColours;

namespace
{
// Pixels the mouse must travel before a press on a handle or on the loop becomes a drag; a shorter
// press on the loop body counts as a click.
constexpr float dragThreshold = 2.0f;

// Levels spanned by the colour and height scales, below the loudest byte.
constexpr float levelRangeDb = 70.0f;

// Places the level between floor and ceiling, then raises it to the power 1.6, which puts more
// colour change toward the loud end. Example: floor -88, ceiling -18 and level -53 give 0.5, then
// 0.5^1.6 ≈ 0.33, so index 84.
int colourIndex (float levelDb, float floorDb, float ceilingDb) noexcept
{
    float n = juce::jlimit (0.0f, 1.0f, (levelDb - floorDb) / (ceilingDb - floorDb));
    n = std::pow (n, 1.6f);
    return juce::jlimit (0, 255, (int) (n * 255.0f));
}
} // namespace

SequenceView::SequenceView()
{
    addAndMakeVisible (scrollBar);
    // The bar stays on screen even when the whole sequence is visible.
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
}

SequenceView::~SequenceView()
{
    scrollBar.removeListener (this);
}

SequenceViewGeometry SequenceView::geometry() const noexcept
{
    SequenceViewGeometry geo;
    geo.width = getWidth();
    geo.height = getHeight();
    geo.visibleStart = visibleStart;
    geo.visibleEnd = visibleEnd;
    return geo;
}

// The view does not own the sequence it is given. Levels are refitted on the next rebuild, and the
// view zooms to show the whole sequence.
void SequenceView::setSequence (Sequence* newSequence)
{
    sequence = newSequence;
    refitLevels = true;
    zoomToFit();
}

//==============================================================================
void SequenceView::setVisibleRange (double start, double end)
{
    // SequenceViewGeometry::clampRange keeps the range within 0 to the total frame count; with no
    // sequence the total is 1.
    const double total = hasSequence() ? (double) sequence->frames : 1.0;
    const auto range = SequenceViewGeometry::clampRange (start, end, total);
    visibleStart = range.first;
    visibleEnd = range.second;

    // Without notification: a late asynchronous callback would jump the view back.
    const juce::Range<double> limits (0.0, std::max (total, 0.0));

    // Only values that differ are written, so an unchanged range leaves the scroll bar alone.
    if (scrollBar.getRangeLimit() != limits)
        scrollBar.setRangeLimits (limits, juce::dontSendNotification);

    // Intersected with the limits, because the scroll bar's current range has to lie inside them.
    const auto current = juce::Range<double> (visibleStart, visibleEnd).getIntersectionWith (limits);

    if (scrollBar.getCurrentRange() != current)
        scrollBar.setCurrentRange (current, juce::dontSendNotification);

    // One arrow step scrolls 5% of the visible width, and at least one frame: 400 visible frames
    // give a step of 20.
    scrollBar.setSingleStepSize (std::max (1.0, (visibleEnd - visibleStart) * 0.05));

    // The image is cached for the current range, so every range change renders it again.
    rebuildImage();
    repaint();
}

void SequenceView::zoomToFit()
{
    setVisibleRange (0.0, hasSequence() ? (double) sequence->frames : 1.0);
}

void SequenceView::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // Only a real move changes the range, and the width is kept, so dragging the bar pans without
    // zooming.
    if (std::abs (newRangeStart - visibleStart) > 1e-9)
        setVisibleRange (newRangeStart, newRangeStart + (visibleEnd - visibleStart));
}

//==============================================================================
void SequenceView::refitLevelRange()
{
    int loudest = 0;

    if (sequence != nullptr)
        for (auto b : sequence->levels)
            loudest = std::max (loudest, (int) b);

    // The ceiling is the loudest byte in dB; with no sequence, or all silence, it is 0 dB. The
    // floor always sits 70 dB below it.
    levelCeilingDb = loudest > 0 ? byteToDb ((std::uint8_t) loudest) : 0.0f;
    levelFloorDb = levelCeilingDb - levelRangeDb;
}

void SequenceView::rebuildImage()
{
    const auto geo = geometry();
    const int width = geo.width, height = geo.plotHeight();

    // A view with no plot area, such as one before its first layout, keeps its old image.
    if (width <= 0 || height <= 0)
        return;

    // The refit happens here, lazily, so several edits between rebuilds cost only one scan of the
    // levels.
    if (refitLevels)
    {
        refitLevels = false;
        refitLevelRange();
    }

    image = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());

    // The spectrogram writes every pixel itself; the waterfall and the empty view draw through
    // Graphics.
    if (hasSequence() && ! isWaterfall)
    {
        renderSpectrogramImage (image);
        return;
    }

    juce::Graphics g (image);
    g.fillAll (colours::plot);

    if (hasSequence())
    {
        drawWaterfallRows (g, image.getBounds().toFloat());
    }
    else
    {
        g.setColour (juce::Colour (0xff808080));
        g.setFont (juce::Font (14.0f));
        g.drawText ("no sequence", image.getBounds(), juce::Justification::centred, true);
    }
}

void SequenceView::renderSpectrogramImage (juce::Image& target) const
{
    const auto& s = *sequence;
    const auto& map = spectrumColourMap();
    const int width = target.getWidth(), height = target.getHeight();

    // Where each row falls between bins, once per row rather than per pixel.
    std::vector<BinPosition> rows ((size_t) height);

    for (int i = 0; i < height; ++i)
    {
        // Row 0 is the image's top, so t runs from 1 at the top to 0 at the bottom and high
        // frequencies sit above low ones. max (height - 1, 1) keeps a one-pixel-high image from
        // dividing by zero.
        const double t = juce::jlimit (0.0, 1.0, (double) (height - i - 1) / std::max (height - 1, 1));
        rows[(size_t) i] = BinPosition::of (SequenceViewGeometry::frequencyAt (t), s);
    }

    std::vector<float> column ((size_t) height);
    const double framesPerPixel = (visibleEnd - visibleStart) / width;
    const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::writeOnly);

    for (int h = 0; h < width; ++h)
    {
        // Column h covers the frames from h × fpp + start up to (h + 1) × fpp + start, clamped to
        // valid frames. When zoomed in so far that a column spans less than a frame, last falls
        // back to first. Example: start 0, 0.25 frames per pixel, h = 5 gives from 1.25, first 1,
        // next 1, last 1.
        const double from = std::max (0.0, h * framesPerPixel + visibleStart);
        const int first = std::min ((int) std::min (from, (double) s.frames), s.frames - 1);
        const auto next = (int) std::min ((h + 1) * framesPerPixel + visibleStart, (double) s.frames);
        const int last = next - 1 < first ? first : std::min (next, s.frames) - 1;

        // At most about eight frames per column, whatever the zoom: a column over many frames
        // shows their loudest.
        const int step = std::max (1, (last - first + 1) / 8);
        // -128 dB is the starting value, which each sampled frame's level can only raise.
        std::fill (column.begin(), column.end(), -128.0f);

        for (int f = first; f <= last; f += step)
            for (int i = 0; i < height; ++i)
                column[(size_t) i] = std::max (column[(size_t) i], rows[(size_t) i].levelDb (s, f));

        for (int i = 0; i < height; ++i)
        {
            const auto colour = map[(size_t) colourIndex (column[(size_t) i], levelFloorDb, levelCeilingDb)];
            // The image is RGB, so pixels are written directly through the bitmap data rather than
            // with one Graphics call per pixel.
            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (h, i))->set (colour);
        }
    }
}

void SequenceView::drawWaterfallRows (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& s = *sequence;
    const auto& map = spectrumColourMap();
    const double width = visibleEnd - visibleStart;
    const WaterfallGeometry rows (area, width);
    juce::Path stroke, fill;

    // Rows are drawn from the highest index down to 0, so each row covers the rows drawn before
    // it.
    for (int n = rows.rows - 1; n >= 0; --n)
    {
        // Row n shows the frame at its share of the visible range, clamped to valid frames. With
        // 40 rows over frames 100 to 500, row 10 shows frame 200.
        const int frame = juce::jlimit (0, s.frames - 1, (int) std::max (0.0, n * width / rows.rows + visibleStart));
        const double u = 1.0 - (double) n / rows.rows;
        // u is 1 at row 0 and falls toward 0 at the last row, so row colours run from the top of
        // the map down to 30% of it.
        const auto c = juce::Colour (map[(size_t) juce::jlimit (0, 255, (int) ((u * 0.7 + 0.3) * 255.0))]);
        // Rows outside the trim are drawn much fainter.
        const bool inTrim = frame >= s.trimStart && frame < s.trimEnd;

        rows.buildRow (s, frame, n, levelFloorDb, levelCeilingDb, stroke, fill);

        // Filled with the background first, so each row hides the rows behind it.
        g.setColour (colours::plot);
        g.fillPath (fill);
        g.setColour (c.withAlpha (inTrim ? 0.16f : 0.05f));
        g.fillPath (fill);
        g.setColour (c.withAlpha (inTrim ? 0.95f : 0.3f));
        g.strokePath (stroke, juce::PathStrokeType (1.0f));
    }
}

//==============================================================================
void SequenceView::paint (juce::Graphics& g)
{
    const auto geo = geometry();

    if (image.isValid())
        g.drawImageAt (image, 0, geo.plotTop());

    // The overlays are drawn before the plot clip is set, because the strips and the ruler lie
    // outside the plot.
    paintOverlays (g);

    if (hasSequence())
    {
        // The saved state removes the clip after this block, so the outline below still frames the
        // whole component.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (geo.plotBounds());

        if (isWaterfall)
            paintWaterfallMarkers (g);
        else
            paintSpectrogramOverlay (g);
    }

    g.setColour (colours::outline);
    g.drawRect (getLocalBounds(), 1);
}

void SequenceView::paintOverlays (juce::Graphics& g) const
{
    const auto geo = geometry();
    const int width = geo.width, strip = geo.stripHeight(), top = geo.rulerTop();
    const float w = (float) width, s = (float) strip, r = (float) top;

    g.setColour (colours::strip);
    // Two strips of equal height: the loop bar at the top and the ruler at rulerTop.
    g.fillRect (0, 0, width, strip);
    g.fillRect (0, top, width, strip);

    if (! hasSequence())
        return;

    const auto& seq = *sequence;
    auto xOf = [&geo] (double frame) { return (float) geo.frameToX (frame); };

    // The trim band in the ruler.
    {
        // Clamped to the view, so a band that is partly scrolled out still reaches the edge.
        const float xs = juce::jlimit (0.0f, w, xOf (seq.trimStart));
        const float xe = juce::jlimit (0.0f, w, xOf (seq.trimEnd));
        const juce::Rectangle<float> band (xs, r + 2.0f, xe - xs, s - 4.0f);
        g.setColour (colours::amber.withAlpha (0.28f));
        g.fillRect (band);
        g.setColour (colours::amber.withAlpha (0.8f));
        g.drawRect (band, 1.0f);
    }

    paintRuler (g, geo);

    // Trim handles: amber triangles pointing up from the ruler's bottom.
    g.setColour (colours::amber);

    for (const int frame : { seq.trimStart, seq.trimEnd })
    {
        const float x = xOf (frame);

        // Handles more than a pixel outside the view are skipped. Those just inside are pulled in,
        // so the whole 12-pixel triangle shows.
        if (x < -1.0f || x > w + 1.0f)
            continue;

        // std::max keeps jlimit's upper bound from falling below its lower bound when the view is
        // narrower than 12 pixels.
        const float e = juce::jlimit (6.0f, std::max (6.0f, w - 6.0f), x);
        juce::Path triangle;
        triangle.addTriangle (e - 6.0f, r + s, e + 6.0f, r + s, e, r + 2.0f);
        g.fillPath (triangle);
    }

    // The loop band in the loop bar.
    {
        const bool looping = seq.loopMode != 0;
        const float x1 = juce::jlimit (0.0f, w, xOf (seq.loopStart));
        const float x2 = juce::jlimit (0.0f, w, xOf (seq.loopEnd));
        const juce::Rectangle<float> band (x1, 2.0f, x2 - x1, s - 4.0f);
        g.setColour (colours::teal.withAlpha (looping ? 0.55f : 0.12f));
        g.fillRect (band);
        g.setColour (colours::teal.withAlpha ((juce::uint8) (looping ? 255 : 128)));
        g.drawRect (band, 1.0f);

        g.setColour (juce::Colours::white.withAlpha (looping ? 0.95f : 0.5f));
        g.setFont (juce::Font (10.0f));
        g.drawText (seq.loopMode == 1 ? "LOOP" : (seq.loopMode == 2 ? "PING-PONG" : "LOOP OFF"),
                    band, juce::Justification::centred, false);
    }

    // Playhead marks over both strips.
    if (playhead >= 0.0f)
    {
        // playhead is a fraction of the whole sequence, and a negative value means there is none;
        // 0.5 on 200 frames marks frame 100.
        const float x = xOf ((double) playhead * seq.frames);

        if (x >= 0.0f && x <= w)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
            g.fillRect (x, 0.0f, 1.0f, s);
            // The second mark runs from the ruler's top down to the scroll bar.
            g.fillRect (x, r, 1.0f, (float) geo.aboveScrollBar() - r);
        }
    }
}

void SequenceView::paintRuler (juce::Graphics& g, const SequenceViewGeometry& geo) const
{
    const float r = (float) geo.rulerTop(), s = (float) geo.stripHeight();
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (juce::Font (9.0f));

    // The marks are computed on every paint from the current visible range.
    for (const auto& mark : SequenceRuler::marks (*sequence, visibleStart, visibleEnd))
    {
        const auto x = (float) geo.frameToX (mark.frame);
        g.fillRect (x, r, 1.0f, (float) mark.tickLength);

        if (mark.label.isNotEmpty())
            g.drawText (mark.label, juce::Rectangle<float> (x + 2.0f, r + 2.0f, 40.0f, s - 2.0f),
                        juce::Justification::centredLeft, false);
    }
}

void SequenceView::paintWaterfallMarkers (juce::Graphics& g) const
{
    const auto geo = geometry();
    const auto& seq = *sequence;
    const double width = visibleEnd - visibleStart;
    const WaterfallGeometry rows (geo.plotBounds().toFloat(), width);

    // Turns a frame into a fractional row index, 0 at visibleStart and rows.rows at visibleEnd:
    // with frames 100 to 500 visible over 40 rows, frame 300 is row 20.
    auto rowPositionOf = [&] (double frame) { return (frame - visibleStart) / width * rows.rows; };

    auto marker = [&] (double frame, juce::Colour colour, float thickness, bool dashed)
    {
        const double e = rowPositionOf (frame);

        // The small tolerance keeps markers that lie exactly on the range ends.
        if (e < -0.01 || e > rows.rows + 0.01)
            return;

        const auto o = rows.rowOrigin (e);
        const juce::Line<float> floorLine (o.x, o.y, o.x + rows.rowWidth, o.y);
        g.setColour (colour);

        if (dashed)
        {
            const float dashes[] = { 5.0f, 3.0f };
            g.drawDashedLine (floorLine, dashes, 2, thickness);
        }
        else
        {
            g.drawLine (floorLine, thickness);
        }

        // Short upright ticks, 8 pixels tall, at both ends of the floor line.
        g.drawLine (o.x, o.y, o.x, o.y - 8.0f, thickness);
        g.drawLine (o.x + rows.rowWidth, o.y, o.x + rows.rowWidth, o.y - 8.0f, thickness);
    };

    marker (seq.trimStart, colours::amber, 2.0f, false);
    marker (seq.trimEnd, colours::amber, 2.0f, false);

    const auto loopColour = colours::teal.withAlpha (seq.loopMode != 0 ? 0.95f : 0.4f);
    marker (seq.loopStart, loopColour, 1.5f, true);
    marker (seq.loopEnd, loopColour, 1.5f, true);

    if (playhead >= 0.0f)
    {
        const double e = rowPositionOf ((double) playhead * seq.frames);

        if (e >= 0.0 && e <= rows.rows)
        {
            // The playhead's own row is drawn again in white at its fractional position, using the
            // levels of the frame it falls in.
            const int frame = juce::jlimit (0, seq.frames - 1, (int) (seq.frames * (double) playhead));
            juce::Path stroke, fill;
            rows.buildRow (seq, frame, e, levelFloorDb, levelCeilingDb, stroke, fill);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
            g.fillPath (fill);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xf2));
            g.strokePath (stroke, juce::PathStrokeType (1.6f));
        }
    }
}

void SequenceView::paintSpectrogramOverlay (juce::Graphics& g) const
{
    const auto geo = geometry();
    const auto& seq = *sequence;
    const auto plot = geo.plotBounds().toFloat();
    const float trimStartX = (float) geo.frameToX (seq.trimStart);
    const float trimEndX = (float) geo.frameToX (seq.trimEnd);

    // What lies outside the trim is shaded.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    // Shades the plot to the left of trim start and to the right of trim end.
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getY(), trimStartX - plot.getX(), plot.getHeight()));
    g.fillRect (juce::Rectangle<float> (trimEndX, plot.getY(), plot.getRight() - trimEndX, plot.getHeight()));

    // Trim brackets, arms pointing into the kept part.
    auto bracket = [&] (float x, float direction)
    {
        // Clamped a pixel inside the plot so brackets stay visible at the edges; std::max covers a
        // plot too narrow for that range.
        x = juce::jlimit (plot.getX() + 1.0f, std::max (plot.getX() + 1.0f, plot.getRight() - 1.0f), x);
        juce::Path p;
        p.startNewSubPath (x + 9.0f * direction, plot.getY() + 1.0f);
        p.lineTo (x, plot.getY() + 1.0f);
        p.lineTo (x, plot.getBottom() - 1.0f);
        p.lineTo (x + 9.0f * direction, plot.getBottom() - 1.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
        // A wide dark stroke goes under a thinner amber one, so the bracket stands out on any
        // colour.
        g.strokePath (p, juce::PathStrokeType (4.0f));
        g.setColour (colours::amber);
        g.strokePath (p, juce::PathStrokeType (2.0f));
    };

    bracket (trimStartX, 1.0f);
    bracket (trimEndX, -1.0f);

    // Loop lines.
    const float dashes[] = { 4.0f, 3.0f };
    g.setColour (colours::teal.withAlpha (seq.loopMode != 0 ? 0.9f : 0.35f));

    for (const int frame : { seq.loopStart, seq.loopEnd })
    {
        const auto x = (float) geo.frameToX (frame);
        g.drawDashedLine (juce::Line<float> (x, plot.getY(), x, plot.getBottom()), dashes, 2, 1.5f);
    }

    if (playhead >= 0.0f)
    {
        const auto x = (float) geo.frameToX ((double) playhead * seq.frames);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
        g.drawLine (x, plot.getY(), x, plot.getBottom(), 1.2f);
    }
}

//==============================================================================
int SequenceView::hitTestSequenceHandles (juce::Point<float> position) const noexcept
{
    return geometry().hitTest (sequence, position);
}

void SequenceView::mouseMove (const juce::MouseEvent& e)
{
    // A pointing hand over the loop body, a resize cursor over any other handle, and a crosshair
    // in the plot while brushing.
    const int hit = hitTestSequenceHandles (e.position);

    if (hit == loopBody)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (hit != none)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (brushMode && geometry().isInPlot (e.position))
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SequenceView::mouseDown (const juce::MouseEvent& e)
{
    // The hit test comes first, so a handle under the mouse wins over brushing and panning.
    dragMode = hitTestSequenceHandles (e.position);
    downPosition = e.position;
    movedPastThreshold = false;

    if (hasSequence())
    {
        // The loop ends at the press are kept, because a loop-body drag is measured from them
        // rather than from the last event, so rounding never builds up.
        downLoopStart = sequence->loopStart;
        downLoopEnd = sequence->loopEnd;
    }

    if (dragMode != none)
        return; // a handle or the loop: the drag starts past the threshold

    const auto geo = geometry();

    if (brushMode && hasSequence() && geo.isInPlot (e.position))
    {
        dragMode = brush;
        // A press paints one dab at once, and each drag event adds another.
        paintLevelBrush (e);
    }
    else if (geo.isAboveScrollBar (e.position))
    {
        // A press that is not on a handle, not a brush stroke and not above the scroll bar leaves
        // dragMode at none, and its drags do nothing.
        dragMode = pan;
        downVisibleStart = visibleStart;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
}

void SequenceView::paintLevelBrush (const juce::MouseEvent& e)
{
    // The brush works only on the spectrogram, where x maps to a frame and y to a frequency.
    if (! hasSequence() || isWaterfall)
        return;

    const auto geo = geometry();
    LevelBrush dab;
    dab.centreFrame = geo.xToFrame (e.position.x);
    dab.centreOctave = std::log2 (geo.frequencyAtY (e.position.y));
    // The radius is 2% of the visible frames and at least 1, so the dab keeps its size on screen
    // at any zoom: 500 visible frames give 10.
    dab.radiusFrames = std::max (1.0, (visibleEnd - visibleStart) * 0.02);
    // The right button or Alt sets the dab's lower flag.
    dab.lower = e.mods.isRightButtonDown() || e.mods.isAltDown();
    dab.apply (*sequence);

    // A dab can change the loudest byte, so the colour range is refitted on the rebuild.
    refitLevels = true;
    rebuildImage();
    repaint();

    if (onEdited)
        onEdited();
}

void SequenceView::mouseDrag (const juce::MouseEvent& e)
{
    if (! hasSequence() || dragMode == none)
        return;

    if (dragMode == brush)
    {
        paintLevelBrush (e);
        return;
    }

    if (dragMode == pan)
    {
        const double width = visibleEnd - visibleStart;
        // Pixels moved are turned into frames at the view width held at the press; dragging right
        // moves the view to earlier frames. A 400-frame view 800 pixels wide, dragged 100 pixels
        // right, starts 50 frames earlier.
        const double start = downVisibleStart - (double) (e.position.x - downPosition.x) / std::max (getWidth(), 1) * width;
        setVisibleRange (start, start + width);
        return;
    }

    // Handles and the loop wait for the threshold, so a click on the loop toggles it instead of
    // nudging it.
    if (! movedPastThreshold && e.position.getDistanceFrom (downPosition) <= dragThreshold)
        return;

    movedPastThreshold = true;
    dragHandle (e);
}

void SequenceView::dragHandle (const juce::MouseEvent& e)
{
    auto& s = *sequence;
    const auto geo = geometry();
    const double exact = geo.xToFrame (e.position.x);
    // Rounded to the nearest frame boundary, from 0 to frames inclusive.
    const int o = (int) juce::jlimit (0.0, (double) s.frames, std::round (exact));

    switch (dragMode)
    {
        // Each end stays at least one frame from its partner: a start dragged past the end stops
        // one frame before it.
        case trimStartHandle: s.trimStart = std::min (o, s.trimEnd - 1); break;
        case trimEndHandle:   s.trimEnd = std::max (o, s.trimStart + 1); break;
        case loopStartHandle: s.loopStart = std::min (o, s.loopEnd - 1); break;
        case loopEndHandle:   s.loopEnd = std::max (o, s.loopStart + 1); break;
        case loopBody:
        {
            // The loop moves whole, keeping its length, and stops at both ends.
            const int length = downLoopEnd - downLoopStart;
            // Measured from the press, not from the last event: a drag of 12.4 frames moves the
            // loop by 12. The clamp to ±2e9 keeps the sum with an int start in int range.
            const double moved = std::round (exact - geo.xToFrame (downPosition.x));
            const double wanted = downLoopStart + juce::jlimit (-2.0e9, 2.0e9, moved);
            // The loop stops at 0 and at frames - length, so its end never passes the last frame.
            s.loopStart = wanted < 0.0 ? 0 : (int) std::min (wanted, (double) std::max (0, s.frames - length));
            s.loopEnd = s.loopStart + length;
            break;
        }
        default: return;
    }

    // A loop moved outside the trim widens the trim to hold it.
    if (dragMode >= loopStartHandle)
    {
        s.trimStart = std::min (s.trimStart, s.loopStart);
        s.trimEnd = std::max (s.trimEnd, s.loopEnd);
    }

    s.normalise(); // also keeps the loop inside a trim that was dragged over it

    // Only the waterfall needs a rebuild, since it draws the trim into the image; on the
    // spectrogram the trim is an overlay.
    if (isWaterfall)
        rebuildImage();

    repaint();

    if (onMarkersChanged)
        onMarkersChanged();
}

void SequenceView::mouseUp (const juce::MouseEvent&)
{
    // A press on the loop that never passed the threshold counts as a click.
    if (dragMode == loopBody && ! movedPastThreshold && hasSequence())
    {
        // A click on the loop switches looping off, and on again in the mode it had.
        auto& s = *sequence;

        if (s.loopMode != 0)
        {
            // The mode is remembered, so switching looping back on restores whichever mode was in
            // use.
            lastLoopMode = s.loopMode;
            s.loopMode = 0;
        }
        else
        {
            s.loopMode = lastLoopMode;
        }

        repaint();

        if (onMarkersChanged)
            onMarkersChanged();
    }
    else if (dragMode == pan)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    // Reset on every release, so the next drag depends only on the next press.
    dragMode = none;
}

void SequenceView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Skipped in brush mode, where the clicks have already painted.
    if (! brushMode && geometry().isInPlot (e.position))
        zoomToFit();
}

void SequenceView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! hasSequence())
        return;

    const double dx = wheel.deltaX, dy = wheel.deltaY;

    // A mostly vertical wheel zooms unless Shift is held; a horizontal wheel, or Shift, scrolls.
    if (std::abs (dx) <= std::abs (dy) && ! e.mods.isShiftDown())
    {
        // Zoom about the frame under the mouse; away from the user zooms in.
        const double a = geometry().xToFrame (e.position.x);
        // k = 0.5^(2 × dy): dy 0.5 halves the span and dy -0.5 doubles it. Both edges scale about
        // frame a, so it stays under the mouse. With a at 100, a range of 0 to 400 and dy 0.5, the
        // new range is 50 to 250.
        const double k = std::pow (0.5, 2.0 * dy);
        setVisibleRange (a - (a - visibleStart) * k, (visibleEnd - a) * k + a);
    }
    else
    {
        const double d = std::abs (dx) > std::abs (dy) ? dx : dy;
        // Each unit of wheel delta scrolls half the visible width, and a positive delta moves
        // toward earlier frames.
        const double shift = d * (visibleEnd - visibleStart) * 0.5;
        setVisibleRange (visibleStart - shift, visibleEnd - shift);
    }
}

void SequenceView::resized()
{
    // The bar is capped at the view's height, so in a very short view it is not placed above the
    // top.
    const int bar = std::min (SequenceViewGeometry::scrollBarSize, getHeight());
    scrollBar.setBounds (0, getHeight() - bar, getWidth(), bar);
    rebuildImage();
}

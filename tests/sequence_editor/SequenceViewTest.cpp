#include "SequenceEditorTestSupport.h"

#include "sequence_editor/SequenceView.h"
#include "sequence_editor/SpectrumColourMap.h"

#include <limits>

using namespace seqtest;

namespace
{
// An 800 x 300 view: 10 pixels a frame for 80 frames; the loop bar from y 0 to 16, the plot
// from 16 to 272, the ruler from 272 to 288, the scroll bar below.
struct ViewRig
{
    explicit ViewRig (Sequence s = makeSequence (80)) : sequence (std::move (s))
    {
        view.setSize (800, 300);
        view.onEdited = [this] { ++edits; };
        view.onMarkersChanged = [this] { ++markerChanges; };
        view.setSequence (&sequence);
    }

    ~ViewRig() { view.setSequence (nullptr); }

    void down (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        downAt = { x, y };
        view.mouseDown (mouseAt (view, downAt, mods, downAt));
    }

    void drag (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        view.mouseDrag (mouseAt (view, { x, y }, mods, downAt));
    }

    void up (float x, float y)
    {
        view.mouseUp (mouseAt (view, { x, y }, {}, downAt));
    }

    void wheel (float x, float dx, float dy, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        view.mouseWheelMove (mouseAt (view, { x, 100.0f }, mods), w);
    }

    Sequence sequence;
    SequenceView view;
    juce::Point<float> downAt;
    int edits = 0, markerChanges = 0;
};

constexpr float loopBarY = 8.0f, plotY = 140.0f, rulerY = 280.0f;
} // namespace

TEST (SequenceView, ASequenceShorterThanEightFramesShowsWhole)
{
    ViewRig rig (makeSequence (5));
    auto& v = rig.view;

    EXPECT_EQ (v.getVisibleStart(), 0.0);
    EXPECT_EQ (v.getVisibleEnd(), 5.0);

    v.setVisibleRange (1.0, 2.0);
    EXPECT_EQ (v.getVisibleStart(), 0.0);
    EXPECT_EQ (v.getVisibleEnd(), 5.0);

    // The scroll bar's thumb fills its track.
    EXPECT_EQ (v.getScrollBar().getRangeLimit(), juce::Range<double> (0.0, 5.0));
    EXPECT_EQ (v.getScrollBar().getCurrentRange(), juce::Range<double> (0.0, 5.0));

    // Longer ones zoom in to eight frames at most.
    ViewRig longer;
    longer.view.setVisibleRange (40.0, 41.0);
    EXPECT_EQ (longer.view.getVisibleStart(), 40.0);
    EXPECT_EQ (longer.view.getVisibleEnd(), 48.0);
    EXPECT_EQ (longer.view.getScrollBar().getCurrentRange(), juce::Range<double> (40.0, 48.0));
}

TEST (SequenceView, HandleDragsKeepTheRangesInOrder)
{
    struct Case
    {
        const char* what;
        int trimStart, trimEnd, loopStart, loopEnd;
        float downX, downY, dragX;
        int wantTrimStart, wantTrimEnd, wantLoopStart, wantLoopEnd;
    };

    // Frames are 10 pixels wide; a handle is grabbed within 6 pixels.
    const Case cases[] = {
        { "loop start past the loop end stops a frame before it", 0, 80, 20, 40, 200, loopBarY, 600, 0, 80, 39, 40 },
        { "loop end before the loop start stops a frame after it", 0, 80, 20, 40, 400, loopBarY, 50, 0, 80, 20, 21 },
        { "the loop body keeps its length and stops at frame 0", 0, 80, 20, 40, 300, loopBarY, 0, 0, 80, 0, 20 },
        { "the loop body stops at frames - length", 0, 80, 20, 40, 300, loopBarY, 790, 0, 80, 60, 80 },
        { "a loop moved outside the trim widens the trim", 20, 50, 20, 40, 300, loopBarY, 520, 20, 62, 42, 62 },
        { "the trim start dragged past the loop start takes it along", 0, 80, 20, 40, 0, rulerY, 300, 30, 80, 30, 40 },
        { "the trim end dragged before the loop end takes it along", 0, 80, 20, 40, 796, rulerY, 350, 0, 35, 20, 35 },
        { "the trim start stops a frame before the trim end", 0, 10, 0, 10, 0, rulerY, 500, 9, 10, 9, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = makeSequence (80);
        s.trimStart = c.trimStart;
        s.trimEnd = c.trimEnd;
        s.loopStart = c.loopStart;
        s.loopEnd = c.loopEnd;
        ViewRig rig (s);

        rig.down (c.downX, c.downY);
        rig.drag (c.downX + 1.0f, c.downY); // within the 2-pixel threshold: nothing yet
        EXPECT_EQ (rig.markerChanges, 0);
        rig.drag (c.dragX, c.downY);
        rig.up (c.dragX, c.downY);

        EXPECT_EQ (rig.sequence.trimStart, c.wantTrimStart);
        EXPECT_EQ (rig.sequence.trimEnd, c.wantTrimEnd);
        EXPECT_EQ (rig.sequence.loopStart, c.wantLoopStart);
        EXPECT_EQ (rig.sequence.loopEnd, c.wantLoopEnd);
        EXPECT_EQ (rig.markerChanges, 1);
        EXPECT_EQ (rig.edits, 0);
    }
}

TEST (SequenceView, AClickOnTheLoopSwitchesItOffAndBackToItsMode)
{
    auto s = makeSequence (80);
    s.loopStart = 20;
    s.loopEnd = 40;
    s.loopMode = 2;
    ViewRig rig (s);

    rig.down (300, loopBarY);
    rig.drag (301, loopBarY); // a click may wobble by up to 2 pixels
    rig.up (301, loopBarY);
    EXPECT_EQ (rig.sequence.loopMode, 0);
    EXPECT_EQ (rig.view.lastLoopMode, 2);

    rig.down (300, loopBarY);
    rig.up (300, loopBarY);
    EXPECT_EQ (rig.sequence.loopMode, 2); // ping-pong again, not plain looping
    EXPECT_EQ (rig.markerChanges, 2);

    // A drag of the loop is no click.
    rig.down (300, loopBarY);
    rig.drag (320, loopBarY);
    rig.up (320, loopBarY);
    EXPECT_EQ (rig.sequence.loopMode, 2);
    EXPECT_EQ (rig.sequence.loopStart, 22);
}

TEST (SequenceView, TheBrushRaisesWithTheLeftButtonAndLowersWithTheRight)
{
    ViewRig rig (uniformSequence (80, 100));
    auto& v = rig.view;
    v.brushMode = true;

    auto levelsUnder = [&rig] (int frame)
    {
        int sum = 0;

        for (int k = 1; k < rig.sequence.bins; ++k)
            sum += rig.sequence.levelAt (frame, k);

        return sum;
    };

    const int before = levelsUnder (40);
    rig.down (405, plotY);
    rig.up (405, plotY);
    EXPECT_GT (levelsUnder (40), before);
    EXPECT_EQ (rig.edits, 1);
    EXPECT_EQ (rig.sequence.levelAt (40, 0), 100); // bin 0 untouched

    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier) })
    {
        const int raised = levelsUnder (60);
        rig.down (605, plotY, mods);
        rig.drag (606, plotY, mods);
        rig.up (606, plotY);
        EXPECT_LT (levelsUnder (60), raised);
    }

    EXPECT_EQ (rig.edits, 5); // a dab on every press and every drag

    // A double click in brush mode paints, it does not zoom; in waterfall mode nothing paints.
    v.setVisibleRange (10, 30);
    v.mouseDoubleClick (mouseAt (v, { 400, plotY }));
    EXPECT_EQ (v.getVisibleStart(), 10.0);

    v.isWaterfall = true;
    const auto kept = rig.sequence;
    rig.down (405, plotY);
    rig.up (405, plotY);
    EXPECT_EQ (rig.sequence, kept);
}

TEST (SequenceView, TheWheelZoomsAboutTheMouseAndScrollsSideways)
{
    ViewRig rig;
    auto& v = rig.view;
    const auto geo = v.geometry();
    const double under = geo.xToFrame (200.0); // frame 20

    rig.wheel (200.0f, 0.0f, 0.5f); // away from the user: in, by half
    EXPECT_DOUBLE_EQ (v.getVisibleEnd() - v.getVisibleStart(), 40.0);
    EXPECT_NEAR (v.geometry().xToFrame (200.0), under, 1e-9);

    rig.wheel (200.0f, 0.0f, -0.5f); // and back out
    EXPECT_DOUBLE_EQ (v.getVisibleStart(), 0.0);
    EXPECT_DOUBLE_EQ (v.getVisibleEnd(), 80.0);

    // Sideways scrolls half a view per unit, even without Shift; Shift turns the wheel.
    v.setVisibleRange (20, 40);
    rig.wheel (200.0f, -0.2f, 0.1f);
    EXPECT_NEAR (v.getVisibleStart(), 22.0, 1e-6); // the wheel's deltas are floats
    rig.wheel (200.0f, 0.0f, -0.2f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (v.getVisibleStart(), 24.0, 1e-6);
    EXPECT_NEAR (v.getVisibleEnd(), 44.0, 1e-6);
}

TEST (SequenceView, DraggingThePlotPansAndTheScrollBarFollows)
{
    ViewRig rig;
    auto& v = rig.view;
    v.setVisibleRange (20, 40);

    rig.down (400, plotY);
    EXPECT_EQ (v.getDragMode(), SequenceView::pan);
    rig.drag (200, plotY); // a quarter of the width to the left: 5 frames later
    rig.up (200, plotY);

    EXPECT_DOUBLE_EQ (v.getVisibleStart(), 25.0);
    EXPECT_EQ (v.getScrollBar().getCurrentRange(), juce::Range<double> (25.0, 45.0));
    EXPECT_EQ (rig.markerChanges + rig.edits, 0);

    // Moving the scroll bar moves the view.
    const_cast<juce::ScrollBar&> (v.getScrollBar()).setCurrentRangeStart (5.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (v.getVisibleStart(), 5.0);
    EXPECT_DOUBLE_EQ (v.getVisibleEnd(), 25.0);
}

TEST (SequenceView, SilenceIsTheFirstColourAndLevelsSpanSeventyDecibels)
{
    ViewRig rig (uniformSequence (80, 0));
    auto& v = rig.view;
    EXPECT_EQ (v.getLevelCeilingDb(), 0.0f);
    EXPECT_EQ (v.getLevelFloorDb(), -70.0f);

    const auto& image = v.getCachedImage();
    ASSERT_EQ (image.getWidth(), 800);
    ASSERT_EQ (image.getHeight(), 256);
    const auto silence = juce::Colour (spectrumColourMap()[0]);

    for (int y = 0; y < image.getHeight(); y += 15)
        for (int x = 0; x < image.getWidth(); x += 23)
            ASSERT_EQ (image.getPixelAt (x, y), silence) << x << ", " << y;

    // A loud frame fits the range to itself: its level is the top colour.
    auto loud = uniformSequence (80, 0);
    std::fill_n (loud.levels.begin() + 65 * 40, 65, 200);
    ViewRig lit (loud);
    EXPECT_EQ (lit.view.getLevelCeilingDb(), -28.0f);
    EXPECT_EQ (lit.view.getCachedImage().getPixelAt (405, 100), juce::Colour (spectrumColourMap()[255]));
    EXPECT_EQ (lit.view.getCachedImage().getPixelAt (305, 100), silence);
}

TEST (SequenceView, DrawingStaysBoundedForTwentyMinutesAndEndlessBeats)
{
    // 20 minutes of frames, built in memory; a length of infinitely many beats.
    auto s = makeSequence (96000, 2);
    s.beats = std::numeric_limits<float>::infinity();
    ViewRig rig (s);
    auto& v = rig.view;

    for (bool waterfall : { false, true })
    {
        v.isWaterfall = waterfall;
        v.rebuildImage();
        v.playhead = 0.5f;
        const auto snapshot = v.createComponentSnapshot (v.getLocalBounds());
        EXPECT_EQ (snapshot.getWidth(), 800);
    }

    // No valid sequence: "no sequence" and a range of one frame.
    v.setSequence (nullptr);
    EXPECT_EQ (v.getVisibleEnd(), 1.0);
    EXPECT_EQ (v.hitTestSequenceHandles ({ 0.0f, rulerY }), 0);
}

#include "RackTestSupport.h"

#include "editor/CompressorCurveWidget.h"
#include "editor/EchoBodeWidget.h"
#include "editor/EqCurveWidget.h"
#include "editor/LimiterMeterWidget.h"
#include "editor/WaveshaperDisplayWidget.h"
#include "engine/ParamIndex.h"

#include <cmath>
#include <thread>

namespace
{

// Pixels of an image that differ from a colour, in an area.
int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                ++count;

    return count;
}
} // namespace

TEST (FxDisplays, TheFactoryMakesEachDisplayByItsExactNameOnly)
{
    FakeRackHost host;
    FxDisplayBinder binder (host);

    EXPECT_NE (dynamic_cast<EchoBodeWidget*> (createFxDisplay (binder, "echo_bode").get()), nullptr);
    EXPECT_NE (dynamic_cast<WaveshaperDisplayWidget*> (createFxDisplay (binder, "waveshaper_curve").get()), nullptr);
    EXPECT_NE (dynamic_cast<CompressorCurveWidget*> (createFxDisplay (binder, "compressor_curve").get()), nullptr);
    EXPECT_NE (dynamic_cast<EqCurveWidget*> (createFxDisplay (binder, "eq_curve").get()), nullptr);
    EXPECT_NE (dynamic_cast<LimiterMeterWidget*> (createFxDisplay (binder, "limiter_meter").get()), nullptr);

    for (const auto* other : { "Echo_Bode", "band_display", "", "eq_curve " })
        EXPECT_EQ (createFxDisplay (binder, other), nullptr) << other;

    // Echo 3 + waveshaper 6 + compressor 3 bindings; the equaliser and the limiter need none.
    EXPECT_EQ (binder.getNumBindings(), 12);
}

TEST (FxDisplays, BindingsDeliverAtOnceSkipMissingParametersAndTakeOtherThreadsChangesLater)
{
    FakeRackHost host;
    host.hiddenParameters = { ParamIndex::echoFeedbackHP };
    setReal (host.parameter (ParamIndex::echoFeedbackLP), 5000.0f);
    setReal (host.parameter (ParamIndex::echoFeedbackHP), 300.0f);
    FxDisplayBinder binder (host);

    Made<EchoBodeWidget> echo (binder, "echo_bode", 200, 28);
    ASSERT_NE (echo.display, nullptr);
    EXPECT_NEAR (echo.display->getLowPassHz(), 5000.0f, 0.5f);
    EXPECT_EQ (echo.display->getHighPassHz(), 20.0f); // not bound: keeps its starting value
    EXPECT_FALSE (echo.display->isFilterOn());
    EXPECT_EQ (binder.getNumBindings(), 2);

    // A change on another thread arrives through the message loop, not on that thread.
    auto& lowPass = host.parameter (ParamIndex::echoFeedbackLP);
    std::thread other ([&] { setReal (lowPass, 800.0f); });
    other.join();
    EXPECT_NEAR (echo.display->getLowPassHz(), 5000.0f, 0.5f);
    EXPECT_TRUE (dispatchUntil ([&] { return std::abs (echo.display->getLowPassHz() - 800.0f) < 0.5f; }));

    // The binder reaches the display only while it lives; a newer display takes over.
    Made<EchoBodeWidget> newer (binder, "echo_bode", 200, 28);
    setReal (lowPass, 1200.0f);
    EXPECT_NEAR (newer.display->getLowPassHz(), 1200.0f, 0.5f);
    EXPECT_NEAR (echo.display->getLowPassHz(), 800.0f, 0.5f);
    newer.component.reset();
    setReal (lowPass, 1500.0f); // no display to reach: nothing happens
    EXPECT_EQ (binder.echoDisplay.getComponent(), nullptr);
}

TEST (FxDisplays, TheEchoBoxTogglesTheFilterInOneGestureAndDragsMoveTheBandWithinItsLimits)
{
    FakeRackHost host;
    FxDisplayBinder binder (host);
    Made<EchoBodeWidget> echo (binder, "echo_bode", 200, 28);
    auto& display = *echo.display;
    auto& filterOn = host.parameter (ParamIndex::echoFilterEnable);

    {
        GestureRecorder recorder (filterOn);
        display.mouseDown (mouseEventAt (display, { 194, 5 }));
        display.mouseUp (mouseEventAt (display, { 194, 5 }));
        EXPECT_EQ (recorder.summary(), "begin value end");
        EXPECT_TRUE (display.isFilterOn());
        EXPECT_FALSE (display.isDragging());
    }

    // The response line: half way down where the high-pass takes the band to half (152 Hz
    // for a 200 Hz corner), bright while the filter is on and dim while off.
    setReal (host.parameter (ParamIndex::echoFeedbackHP), 200.0f);
    const auto brightestRed = [&]
    {
        const auto image = display.createComponentSnapshot (display.getLocalBounds());
        int red = 0;

        for (int y = 10; y < 18; ++y)
            red = juce::jmax (red, (int) image.getPixelAt (58, y).getRed());

        return red;
    };

    EXPECT_NEAR (display.magnitudeAt (200.0f / std::pow (3.0f, 0.25f)), 0.5f, 0.01f);
    EXPECT_GT (brightestRed(), 0xc0);

    display.mouseDown (mouseEventAt (display, { 189, 10 })); // the box's corner
    EXPECT_FALSE (display.isFilterOn());
    EXPECT_LT (brightestRed(), 0x70);

    struct Case
    {
        juce::Point<int> to;
        float lowPass, highPass; // < 0: as computed from the band at the press
    };

    // From (100, 14) with the band at 20 Hz .. 20 kHz (centre 632 Hz, 5 octaves each side).
    const Case cases[] = {
        { { 10000, 14 }, 20000.0f, 4000.0f },  // far right
        { { -10000, 14 }, 200.0f, 20.0f },     // far left
        { { 100, -1000 }, -1.0f, -1.0f },      // far up: 6.5 octaves each side, no further
        { { 100, 1000 }, -1.0f, -1.0f },       // far down: the band closes on its centre
    };

    for (const auto& c : cases)
    {
        setReal (host.parameter (ParamIndex::echoFeedbackLP), 20000.0f);
        setReal (host.parameter (ParamIndex::echoFeedbackHP), 20.0f);
        GestureRecorder lp (host.parameter (ParamIndex::echoFeedbackLP)), hp (host.parameter (ParamIndex::echoFeedbackHP));

        const juce::Point<int> down (100, 14);
        display.mouseDown (mouseEventAt (display, down));
        display.mouseDrag (dragEventAt (display, down, c.to));
        display.mouseUp (dragEventAt (display, down, c.to));

        const auto centre = std::sqrt (20000.0f * 20.0f);
        const auto half = c.to.y < 0 ? 6.5f : 0.0f;
        const auto expectedLp = c.lowPass > 0 ? c.lowPass : juce::jlimit (200.0f, 20000.0f, centre * std::pow (2.0f, half));
        const auto expectedHp = c.highPass > 0 ? c.highPass : juce::jlimit (20.0f, 4000.0f, centre / std::pow (2.0f, half));
        EXPECT_NEAR (display.getLowPassHz(), expectedLp, expectedLp * 1.0e-3f) << c.to.toString();
        EXPECT_NEAR (display.getHighPassHz(), expectedHp, expectedHp * 1.0e-3f) << c.to.toString();
        EXPECT_EQ (lp.summary(), "begin value end");
        EXPECT_EQ (hp.summary(), "begin value end");
    }
}

TEST (FxDisplays, TheWaveshaperDrawsItsOwnCoresCurveDimmedWhenOff)
{
    FakeRackHost host;
    setReal (host.parameter (ParamIndex::waveshaperCurve), 2.0f);
    setReal (host.parameter (ParamIndex::waveshaperDrive), 0.7f);
    setReal (host.parameter (ParamIndex::waveshaperBias), 0.1f);
    setReal (host.parameter (ParamIndex::waveshaperLevel), -6.0f);
    setReal (host.parameter (ParamIndex::waveshaperMix), 0.8f);
    FxDisplayBinder binder (host);
    Made<WaveshaperDisplayWidget> shaper (binder, "waveshaper_curve", 220, 68);
    ASSERT_NE (shaper.display, nullptr);
    EXPECT_FALSE (shaper.display->isShaperEnabled());

    WaveshaperCore reference;
    reference.setCurve (2);
    reference.setDrive (realOf (host.parameter (ParamIndex::waveshaperDrive)));
    reference.setBias (realOf (host.parameter (ParamIndex::waveshaperBias)));
    reference.setLevelDb (realOf (host.parameter (ParamIndex::waveshaperLevel)));
    reference.setMix (realOf (host.parameter (ParamIndex::waveshaperMix)));
    const auto outputs = reference.sampleTransferCurve (-1.5f, 1.5f);
    const auto points = shaper.display->curvePoints (220, 68);

    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_FLOAT_EQ (points[i].x, (float) i / 127.0f * 219.0f);
        EXPECT_NEAR (points[i].y, (1.0f - (juce::jlimit (-1.0f, 1.0f, outputs[i] / 1.5f) + 1.0f) * 0.5f) * 67.0f, 1.0e-3f) << i;
    }

    // Switched off, the real curve stays, only dimmer.
    const auto dimmed = shaper.display->createComponentSnapshot (shaper.display->getLocalBounds());
    setReal (host.parameter (ParamIndex::waveshaperEnable), 1.0f);
    EXPECT_TRUE (shaper.display->isShaperEnabled());
    const auto bright = shaper.display->createComponentSnapshot (shaper.display->getLocalBounds());
    const auto p = points[100].toInt();
    EXPECT_GT (bright.getPixelAt (p.x, p.y).getRed(), dimmed.getPixelAt (p.x, p.y).getRed());
    EXPECT_GT (dimmed.getPixelAt (p.x, p.y).getRed(), 0x30);
}

TEST (FxDisplays, TheLimiterMeterLightsFourDecibelSegmentsFallsAndGoesDarkWithoutALimiter)
{
    struct Segments
    {
        float db;
        int lit;
    };

    for (const auto& s : { Segments { -100.0f, 0 }, Segments { -48.0f, 0 }, Segments { -47.9f, 1 }, Segments { -4.0f, 11 },
                           Segments { -3.9f, 12 }, Segments { 0.0f, 12 }, Segments { 6.0f, 12 } })
        EXPECT_EQ (LimiterMeterWidget::litSegments (s.db), s.lit) << s.db;

    FakeRackHost host ("Limiter");
    FxDisplayBinder binder (host);
    Made<LimiterMeterWidget> meter (binder, "limiter_meter", 40, 118);
    auto& display = *meter.display;
    EXPECT_EQ (display.getLeftMeter(), juce::Rectangle<float> (2.0f, 12.0f, 16.5f, 104.0f));
    EXPECT_EQ (display.getRightMeter(), juce::Rectangle<float> (21.5f, 12.0f, 16.5f, 104.0f));

    host.limiterPeakLeft = 1.0f;
    host.limiterPeakRight = 0.5f;
    host.limiterOvershoot = 0.5f;
    display.timerCallback();
    EXPECT_TRUE (display.isMeterActive());
    EXPECT_FLOAT_EQ (display.getLevelLeftDb(), 0.0f);
    EXPECT_NEAR (display.getLevelRightDb(), -6.02f, 0.01f);
    EXPECT_FLOAT_EQ (display.getOverLight(), 0.5f);

    // Segment i's middle, from the bottom of a meter.
    const auto segmentColour = [&] (const juce::Image& image, juce::Rectangle<float> m, int i)
    {
        const auto pitch = m.getHeight() / 14.0f;
        return image.getPixelAt ((int) m.getCentreX(), (int) (m.getBottom() - ((float) i + 0.5f) * pitch - 0.75f));
    };

    auto image = display.createComponentSnapshot (display.getLocalBounds());
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 0), juce::Colour (0xff4cc24c));
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 11), juce::Colour (0xffe0b020));
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 12), juce::Colour (0xffe8402a));
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 13), juce::Colour (0xffe8402a));
    EXPECT_EQ (segmentColour (image, display.getRightMeter(), 11), juce::Colour (0xff3a3016)); // -6 dB lights eleven

    // The letters stand in the meter's own image, above each meter.
    for (const auto& m : { display.getLeftMeter(), display.getRightMeter() })
        EXPECT_GT (pixelsUnlike (image, m.withY (m.getY() - 10.0f).withHeight (9.0f).toNearestInt(), juce::Colour (0xff101014)), 4);

    // No new peak: 2.5 dB lower per tick; the over light fades by 0.72.
    display.timerCallback();
    EXPECT_FLOAT_EQ (display.getLevelLeftDb(), -2.5f);
    EXPECT_FLOAT_EQ (display.getOverLight(), 0.36f);
    image = display.createComponentSnapshot (display.getLocalBounds());
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 12), juce::Colour (0xffe8402a));
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 13), juce::Colour (0xff3a1512));

    // Without a limiter every segment is dark at the next tick and the levels sink to -100.
    host.chain.clear();
    display.timerCallback();
    EXPECT_FALSE (display.isMeterActive());
    image = display.createComponentSnapshot (display.getLocalBounds());
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 0), juce::Colour (0xff16301a));
    EXPECT_EQ (segmentColour (image, display.getLeftMeter(), 12), juce::Colour (0xff3a1512));

    for (int i = 0; i < 60; ++i)
        display.timerCallback();

    EXPECT_EQ (display.getLevelLeftDb(), -100.0f);
    EXPECT_EQ (display.getOverLight(), 0.0f);
}

// Where the echo's response line, the waveshaper's held curve or the compressor's newest point
// meets a display's edge, the stroke or the halo goes on past it, over the panel around the
// display; and a repaint covers what it reaches there, so nothing drawn outside stays behind
// when the drawing moves.
TEST (FxDisplays, TheEchoWaveshaperAndCompressorPaintPastTheirEdgesAndRepaintWhatTheyReach)
{
    // The panel a display sits on, in one flat colour; it keeps the areas its children ask to
    // have repainted.
    struct Panel : juce::Component
    {
        struct Areas : juce::CachedComponentImage
        {
            juce::RectangleList<int> asked;
            void paint (juce::Graphics&) override {}
            bool invalidateAll() override { return false; }
            bool invalidate (const juce::Rectangle<int>& area) override { asked.add (area); return false; }
            void releaseResources() override {}
        };

        void paint (juce::Graphics& g) override { g.fillAll (fill); }
        const juce::Colour fill { 0xff404040 };
    };

    struct Case
    {
        const char* name;
        int width, height;
        juce::Point<int> outside;      // a point past an edge, in the display's coordinates
        std::function<void()> change;  // something that makes it repaint
    };

    FakeRackHost host ("Compressor");
    setReal (host.parameter (ParamIndex::echoFilterEnable), 1.0f);
    setReal (host.parameter (ParamIndex::echoFeedbackLP), 20000.0f); // an open band: the line runs along the top
    setReal (host.parameter (ParamIndex::echoFeedbackHP), 20.0f);
    setReal (host.parameter (ParamIndex::waveshaperEnable), 1.0f);
    setReal (host.parameter (ParamIndex::waveshaperDrive), 1.0f);
    setReal (host.parameter (ParamIndex::waveshaperLevel), 12.0f); // held at +1.5 at the right end
    FxDisplayBinder binder (host);

    const Case cases[] = {
        { "echo_bode", 200, 28, { 100, -1 }, [&] { setReal (host.parameter (ParamIndex::echoFeedbackLP), 19000.0f); } },
        { "waveshaper_curve", 220, 68, { 210, -1 }, [&] { setReal (host.parameter (ParamIndex::waveshaperDrive), 0.9f); } },
        { "compressor_curve", 220, 68, { 221, -1 }, [&] { setReal (host.parameter (ParamIndex::compressorRatio), 2.0f); } },
    };

    for (const auto& c : cases)
    {
        Panel panel;
        panel.setBounds (0, 0, c.width + 40, c.height + 40);
        panel.setVisible (true); // repaints go up only through visible components
        auto display = createFxDisplay (binder, c.name);
        ASSERT_NE (display, nullptr) << c.name;
        display->setBounds (20, 20, c.width, c.height);
        panel.addAndMakeVisible (*display);

        if (auto* compressor = dynamic_cast<CompressorCurveWidget*> (display.get()))
        {
            host.compressorLevelDb = 10.0f; // the newest point in the top right corner
            host.compressorGainDb = 0.0f;
            compressor->timerCallback();
        }

        const auto outside = c.outside + display->getPosition();
        ASSERT_FALSE (display->getBounds().contains (outside)) << c.name;
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        EXPECT_NE (image.getPixelAt (outside.x, outside.y), panel.fill) << c.name << ": painted past its edge";

        auto* areas = new Panel::Areas();
        panel.setCachedComponentImage (areas);
        areas->asked.clear();
        c.change();
        EXPECT_TRUE (areas->asked.containsPoint (outside)) << c.name << ": repainted past its edge";
        panel.setCachedComponentImage (nullptr);
    }
}

TEST (FxDisplays, DisplaysSmallerThanTheirMarginsDrawAndDragWithoutNaN)
{
    FakeRackHost host ("Compressor,Limiter");
    host.compressorLevelDb = -10.0f;
    FxDisplayBinder binder (host);
    std::vector<std::unique_ptr<juce::Component>> displays;

    for (const auto* name : { "echo_bode", "waveshaper_curve", "compressor_curve", "eq_curve", "limiter_meter" })
        displays.push_back (createFxDisplay (binder, name));

    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (2, 3), juce::Point<int> (12, 9),
                             juce::Point<int> (34, 17) })
    {
        for (auto& d : displays)
        {
            d->setSize (size.x, size.y);

            if (auto* c = dynamic_cast<CompressorCurveWidget*> (d.get()))
                c->timerCallback();

            if (auto* l = dynamic_cast<LimiterMeterWidget*> (d.get()))
            {
                l->timerCallback();
                EXPECT_GE (l->getLeftMeter().getWidth(), 0.0f);
                EXPECT_GE (l->getLeftMeter().getHeight(), 0.0f);
            }

            juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
            juce::Graphics g (image);
            d->paintEntireComponent (g, false);
        }

        auto* shaper = dynamic_cast<WaveshaperDisplayWidget*> (displays[1].get());

        for (const auto& p : shaper->curvePoints (size.x, size.y))
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));

        auto* eq = dynamic_cast<EqCurveWidget*> (displays[3].get());
        const auto bounds = eq->computeEqResponse().getBounds();
        EXPECT_TRUE (std::isfinite (bounds.getWidth()) && std::isfinite (bounds.getHeight())) << size.toString();

        // Dragging every band and the echo band over a display this small sets no NaN.
        for (int band = 0; band < EqCurveWidget::numBands; ++band)
        {
            const auto handle = eq->handlePosition (band).toInt();
            eq->mouseDown (mouseEventAt (*eq, handle));
            eq->mouseDrag (dragEventAt (*eq, handle, handle + juce::Point<int> (7, -5)));
            eq->mouseUp (dragEventAt (*eq, handle, handle + juce::Point<int> (7, -5)));
        }

        auto* echo = dynamic_cast<EchoBodeWidget*> (displays[0].get());
        echo->mouseDown (mouseEventAt (*echo, { 0, 0 }));
        echo->mouseDrag (dragEventAt (*echo, { 0, 0 }, { 9, -4 }));
        echo->mouseUp (dragEventAt (*echo, { 0, 0 }, { 9, -4 }));

        for (int index = ParamIndex::echoFeedbackLP; index <= ParamIndex::eqHsQ; ++index)
            EXPECT_FALSE (std::isnan (host.parameter (index).getValue())) << index;
    }
}

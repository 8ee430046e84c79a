#include "RackTestSupport.h"

#include "editor/CompressorCurveWidget.h"
#include "editor/EqCurveWidget.h"
#include "editor/LimiterMeterWidget.h"
#include "engine/ParamIndex.h"
#include "support/FakeUiServices.h"
#include "support/ReviewRenders.h"

// Renders of the rack strip and the effect displays over the shipped skin, left beside the
// test program for a person to look at, with a few checks that nothing drawn is blank.

namespace
{
struct ShippedSkin
{
    ShippedSkin()
        : temp (createUniqueTempFolder ("orvane_rack_review")),
          roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp.getChildFile ("user"))
    {
    }

    ~ShippedSkin() { temp.deleteRecursively(); }

    juce::File temp;
    ScopedResourceRoots roots;
};

juce::Image snapshotOf (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// Distinct colours in a row of an image: a blank area has one or two.
int coloursAlong (const juce::Image& image, int y, int x0, int x1)
{
    std::set<juce::uint32> seen;

    for (int x = x0; x < x1; ++x)
        seen.insert (image.getPixelAt (x, y).getARGB());

    return (int) seen.size();
}
} // namespace

TEST (RackReview, TheStripOverTheShippedSkinAtRestPannedAndMidSlide)
{
    ShippedSkin skin;
    FakeUiServices ui;
    FakeRackHost host ("Chorus,Echo,Reverb,Compressor,Limiter");
    host.compressorLevelDb = -14.0f;
    host.compressorGainDb = -4.0f;
    RackTestEditor editor (host);
    ASSERT_TRUE (editor.resourcesLoaded()) << editor.getErrorText();

    // A working limiter and compressor, so their displays show something.
    for (auto* child : editor.getChildren())
    {
        if (auto* c = dynamic_cast<CompressorCurveWidget*> (child))
            for (int i = 0; i < 10; ++i)
                c->timerCallback();

        if (auto* l = dynamic_cast<LimiterMeterWidget*> (child))
        {
            host.limiterPeakLeft = 0.7f;
            host.limiterPeakRight = 0.5f;
            host.limiterOvershoot = 0.3f;
            l->timerCallback();
        }
    }

    auto image = snapshotOf (editor);
    savePng (image, "rack-default.png");

    // Every panel shows more than a flat fill along its knob row, and the add button stands
    // in the bay after the last panel.
    for (const auto& s : editor.rack().getSlots())
        EXPECT_GT (coloursAlong (image, 504, s.x + 4, s.x + s.width - 4), 20) << s.name;

    EXPECT_GT (coloursAlong (image, 436 + 95, 874, 914), 3);

    // All eleven, panned half way along.
    host.chain = FxRack::splitChainString ("Chorus,Echo,Reverb,Waveshaper,Compressor,DjFilter,EQ,Vowel,Exciter,Bass,Limiter");
    editor.rack().syncWithRack();
    ASSERT_TRUE (editor.rack().scrollByWheel (wheelOf (0.0f, -6.0f)));
    savePng (snapshotOf (editor), "rack-all-panning.png");

    for (int i = 0; i < 8; ++i)
        editor.rack().timerCallback();

    ASSERT_TRUE (editor.rack().isIdle());
    savePng (snapshotOf (editor), "rack-all-panned.png");

    // The widest view of all eleven at rest: each pan stop side by side.
    for (const float stop : { 0.0f, 1200.0f })
    {
        editor.rack().syncWithRack();

        if (stop > 0.0f)
        {
            ASSERT_TRUE (editor.rack().scrollByWheel (wheelOf (0.0f, -stop / 90.0f)));

            for (int i = 0; i < 8; ++i)
                editor.rack().timerCallback();
        }

        image = snapshotOf (editor);
        savePng (image.getClippedImage ({ 0, 436, 1022, 190 }), stop > 0.0f ? "rack-all-right.png" : "rack-all-left.png");

        for (const auto& s : editor.rack().getSlots())
        {
            if (s.x >= 0 && s.x + s.width <= 1022)
            {
                EXPECT_GT (coloursAlong (image, 504, s.x + 4, s.x + s.width - 4), 20) << s.name;
            }
        }
    }

    // Mid-slide: a module added from the menu slides in; a header dragged over the others.
    host.chain = FxRack::splitChainString ("Chorus,Echo,Reverb,Compressor,Limiter");
    editor.rack().syncWithRack();
    editor.rack().mouseDown (mouseEventAt (editor.rack(), editor.rack().getAddButtonBounds().getCentre()));
    ASSERT_EQ (ui.menus.size(), (size_t) 1);

    for (juce::PopupMenu::MenuItemIterator it (ui.menus[0].menu); it.next();)
        if (it.getItem().text == "Waveshaper")
            it.getItem().action();

    for (int i = 0; i < 6; ++i)
        editor.rack().timerCallback();

    ASSERT_TRUE (editor.rack().isSliding());
    savePng (snapshotOf (editor), "rack-mid-slide.png");

    editor.rack().syncWithRack();
    const juce::Point<int> down (200, 12);
    editor.rack().mouseDown (mouseEventAt (editor.rack(), down));
    editor.rack().mouseDrag (dragEventAt (editor.rack(), down, { 470, 30 }));

    for (int i = 0; i < 5; ++i)
        editor.rack().timerCallback();

    savePng (snapshotOf (editor), "rack-mid-drag.png");
    editor.rack().mouseUp (dragEventAt (editor.rack(), down, { 470, 30 }));
}

TEST (RackReview, EachEffectDisplayAtThreeTimesItsSize)
{
    ShippedSkin skin;
    FakeRackHost host ("Compressor,Limiter");
    FxDisplayBinder binder (host);

    setReal (host.parameter (ParamIndex::echoFilterEnable), 1.0f);
    setReal (host.parameter (ParamIndex::echoFeedbackLP), 6000.0f);
    setReal (host.parameter (ParamIndex::echoFeedbackHP), 150.0f);
    setReal (host.parameter (ParamIndex::waveshaperEnable), 1.0f);
    setReal (host.parameter (ParamIndex::waveshaperCurve), 1.0f);
    setReal (host.parameter (ParamIndex::waveshaperDrive), 0.7f);
    setReal (host.parameter (ParamIndex::eqEnable), 1.0f);
    setReal (host.parameter (ParamIndex::eqLsGain), 4.0f);
    setReal (host.parameter (ParamIndex::eqB1Gain), -6.0f);
    setReal (host.parameter (ParamIndex::eqB2Gain), 9.0f);
    setReal (host.parameter (ParamIndex::eqHsGain), -3.0f);

    for (const auto& c : DefaultLayout::customs)
    {
        auto display = createFxDisplay (binder, c.name);

        if (display == nullptr)
            continue;

        display->setSize (c.width, c.height);

        if (auto* compressor = dynamic_cast<CompressorCurveWidget*> (display.get()))
        {
            for (int i = 0; i < 24; ++i)
            {
                host.compressorLevelDb = -40.0f + (float) i * 1.8f;
                host.compressorGainDb = juce::jmin (0.0f, -(host.compressorLevelDb + 20.0f) * 0.7f) + (float) (i % 5) - 2.0f;
                compressor->timerCallback();
            }
        }

        if (auto* limiter = dynamic_cast<LimiterMeterWidget*> (display.get()))
        {
            host.limiterPeakLeft = 0.9f;
            host.limiterPeakRight = 0.3f;
            host.limiterOvershoot = 0.6f;
            limiter->timerCallback();
        }

        if (auto* eq = dynamic_cast<EqCurveWidget*> (display.get()))
            eq->mouseMove (mouseEventAt (*eq, eq->handlePosition (2).toInt()));

        const auto image = snapshotOf (*display, 3.0f);
        savePng (image, juce::String ("display-") + c.name + ".png");
        EXPECT_GE (coloursAlong (image, image.getHeight() / 2, 0, image.getWidth()), 4) << c.name;
    }
}

// The echo, waveshaper and compressor displays in their panels with what they draw pushed to
// their edges: the echo's open response along its top, the waveshaper's curve held at both
// limits, the compressor's newest point in its top right corner with its halo. Three times the
// size, with a margin round each panel, to see what reaches past a display's edges and what
// it meets there.
TEST (RackReview, TheEchoWaveshaperAndCompressorDisplaysInTheirPanelsDrawnToTheirEdges)
{
    ShippedSkin skin;
    FakeUiServices ui;
    FakeRackHost host ("Echo,Waveshaper,Compressor");
    setReal (host.parameter (ParamIndex::echoFilterEnable), 1.0f);
    setReal (host.parameter (ParamIndex::echoFeedbackLP), 20000.0f);
    setReal (host.parameter (ParamIndex::echoFeedbackHP), 20.0f);
    setReal (host.parameter (ParamIndex::waveshaperEnable), 1.0f);
    setReal (host.parameter (ParamIndex::waveshaperDrive), 1.0f);
    setReal (host.parameter (ParamIndex::waveshaperLevel), 12.0f);
    setReal (host.parameter (ParamIndex::compressorEnable), 1.0f);
    setReal (host.parameter (ParamIndex::compressorRatio), 1.0f);
    RackTestEditor editor (host);
    ASSERT_TRUE (editor.resourcesLoaded()) << editor.getErrorText();

    for (auto* child : editor.getChildren())
    {
        if (auto* c = dynamic_cast<CompressorCurveWidget*> (child))
        {
            for (int i = 0; i < CompressorCurveWidget::trailLength; ++i)
            {
                host.compressorLevelDb = -70.0f + (float) i * 3.5f; // from below the plot to above it
                host.compressorGainDb = 0.0f;
                c->timerCallback();
            }
        }
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 3.0f);

    for (const auto& s : editor.rack().getSlots())
    {
        const auto panel = juce::Rectangle<int> (s.x, s.y, s.width, s.height).expanded (6);
        savePng (image.getClippedImage (panel * 3), "panel-" + s.name.toLowerCase() + ".png");
    }
}

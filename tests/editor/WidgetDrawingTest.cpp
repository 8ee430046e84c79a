/*
 * Tests how the skinned widgets draw and respond, using a marker skin in which markers::frameAt
 * can tell from a pixel of a snapshot which skin frame drew it. MarkerSkinTest owns the skin
 * folder and a marker processor and builds a TestLayoutEditor from a builder lambda that places
 * knobs, toggles, pickers, seven-segment displays, faders, links and customs. Each test sets
 * widget or parameter values, takes a snapshot and checks frames, bounds, dimming, repaint counts,
 * hit areas and child order. The last tests cover the popup menu look and feel and the sample
 * browser selector's scrolling name and press zones.
 */
#include "EditorTestSupport.h"

#include "editor/ImageKey.h"
#include "editor/ImageTable.h"
#include "editor/SampleBrowserWidget.h"
#include "editor/SkinFont.h"

#include <cmath>

namespace widget_drawing_test
{
namespace
{
using markers::Frame;

// The frame found where no widget draws over the editor.
const Frame backgroundFrame { SkinImage::background, 0 };

struct MarkerSkinTest : public ::testing::Test
{
    MarkerSkinFolder folder;
    MarkerProcessor processor;

    std::unique_ptr<TestLayoutEditor> editorWith (TestLayoutEditor::Builder build)
    {
        // The builder lambda places the widgets; a null builder gives an editor with no widgets.
        auto editor = std::make_unique<TestLayoutEditor> (processor, std::move (build));
        EXPECT_TRUE (editor->initialised);
        editor->setVisible (true); // as in a host's window: hit tests and repaints need it
        return editor;
    }
};

Frame shownAt (TestLayoutEditor& editor, juce::Point<int> p)
{
    return markers::frameAt (editor.snapshot(), p);
}

juce::Colour blend (juce::Colour over, juce::Colour under, float opacity)
{
    // Moves from `under` toward `over` by `opacity`, so 0.32 gives the colour 32% of the way from
    // the background to the widget's colour.
    return under.interpolatedWith (over, opacity);
}

bool near (juce::Colour a, juce::Colour b)
{
    // Allows 2 per channel for rounding in blending; alpha is not compared.
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
        && std::abs (a.getBlue() - b.getBlue()) <= 2;
}
} // namespace

TEST_F (MarkerSkinTest, KnobsShowTheFrameOfTheirPosition)
{
    // A large knob in slot 27, centred on 100,100.
    auto editor = editorWith ([] (TestLayoutEditor& e) { e.addKnob (27, {}, 100, 100, SkinImage::knobLarge); });
    auto* knob = editor->getSlider (27);
    ASSERT_NE (knob, nullptr);
    knob->setRange (0.0, 1.0);

    // 47 x 0.5 = 23.5 rounds to the even neighbour.
    for (const auto& [position, frame] : std::vector<std::pair<double, int>> { { 0.0, 0 }, { 0.5, 24 }, { 0.51, 24 }, { 1.0, 47 } })
    {
        // 0.51 x 47 = 23.97 also lands on frame 24, and 1.0 gives frame 47.
        knob->setValue (position);
        EXPECT_EQ (shownAt (*editor, { 100, 100 }), (Frame { SkinImage::knobLarge, frame })) << position;
    }

    // A 48 x 48 knob centred on 100,100 starts at 100 - 24 = 76.
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (76, 76, 48, 48));
}

TEST_F (MarkerSkinTest, TogglesShowTheirStateAndInvertSwapsTheFrames)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        e.addToggle (0, {}, 100, 100, SkinImage::power, 18, 18, false);
        e.addToggle (1, {}, 200, 100, SkinImage::lever, 14, 26, true);
    });

    auto* plain = editor->getToggle (0);
    auto* inverted = editor->getToggle (1);
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (inverted, nullptr);

    for (const bool on : { false, true })
    {
        plain->setToggleState (on, juce::dontSendNotification);
        inverted->setToggleState (on, juce::dontSendNotification);
        // The plain toggle shows frame 1 when on; the inverted one swaps and shows frame 0.
        EXPECT_EQ (shownAt (*editor, { 100, 100 }), (Frame { SkinImage::power, on ? 1 : 0 }));
        EXPECT_EQ (shownAt (*editor, { 200, 100 }), (Frame { SkinImage::lever, on ? 0 : 1 }));
    }

    // The 14 x 26 lever gets 20 x 28 bounds centred on 200,100: 200 - 10 = 190 and 100 - 14 = 86.
    EXPECT_EQ (inverted->getBounds(), juce::Rectangle<int> (190, 86, 20, 28));
}

TEST_F (MarkerSkinTest, PickersShowTheSelectedItemsPictureAndFollowTheirParameter)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        e.addPicker (0, {}, 100, 100, SkinImage::lfoWaves);
        e.addPicker (1, ParamRef::byId ("wave"), 200, 100, SkinImage::lfoWaves);
    });

    auto* picker = editor->getPicker (0);
    ASSERT_NE (picker, nullptr);
    // One item per frame of the strip; item IDs are frame + 1, since a JUCE combo box ID of 0
    // means no selection.
    ASSERT_EQ (picker->getNumItems(), 11);
    EXPECT_EQ (picker->getItemText (3), encodeImageKey (SkinImage::lfoWaves, 3));
    EXPECT_EQ (picker->getItemId (3), 4);

    EXPECT_EQ (shownAt (*editor, { 100, 100 }), backgroundFrame); // nothing selected

    for (const int frame : { 0, 3, 10 })
    {
        // Selecting ID frame + 1 shows that frame.
        picker->setSelectedId (frame + 1, juce::dontSendNotification);
        EXPECT_EQ (shownAt (*editor, { 100, 100 }), (Frame { SkinImage::lfoWaves, frame }));
    }

    // Picker 1 is bound by ID "wave": setting the parameter to 7 in its own unit makes it show
    // frame 7 without the test touching the widget.
    processor.wave->setValueNotifyingHost (processor.wave->convertTo0to1 (7.0f));
    EXPECT_EQ (shownAt (*editor, { 200, 100 }), (Frame { SkinImage::lfoWaves, 7 }));
    EXPECT_EQ (editor->getPicker (1)->getProperties()[orvParamProperty()], juce::var ("wave"));
}

TEST_F (MarkerSkinTest, SevenSegmentDisplaysRightAlignTheirNumber)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        e.addSevenSeg (0, {}, 100, 100, 3);
        e.addSevenSeg (1, {}, 200, 100, 1);
    });

    auto* three = editor->getSevenSeg (0);
    auto* one = editor->getSevenSeg (1);
    ASSERT_NE (three, nullptr);
    ASSERT_NE (one, nullptr);
    // Three 12-wide digits make 36 x 18, centred on 100,100: 100 - 18 = 82 and 100 - 9 = 91.
    EXPECT_EQ (three->getBounds(), juce::Rectangle<int> (82, 91, 36, 18));
    three->setRange (-5000.0, 5000.0);
    one->setRange (-5000.0, 5000.0);

    constexpr int minus = SkinImage::minusGlyph, blank = SkinImage::blankGlyph;
    // Digits are right-aligned and a minus takes the slot left of them; a number longer than the
    // display loses its leftmost glyphs, as -123 shows 1 2 3 and 1234 shows 2 3 4, and -0.5 shows
    // a lone 0.
    const std::vector<std::pair<double, std::vector<int>>> cases {
        { 7.0, { blank, blank, 7 } },   { -7.0, { blank, minus, 7 } },  { 0.0, { blank, blank, 0 } },
        { -12.0, { minus, 1, 2 } },     { -123.0, { 1, 2, 3 } },        { 1234.0, { 2, 3, 4 } },
        { -0.5, { blank, blank, 0 } },
    };

    for (const auto& [value, glyphs] : cases)
    {
        three->setValue (value);
        const auto image = editor->snapshot();

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (markers::frameAt (image, { 82 + 12 * i + 6, 100 }), (Frame { SkinImage::digits, glyphs[(size_t) i] }))
                << value << " position " << i;
    }

    // A one-digit display keeps the last digit: 10 shows 0.
    for (const auto& [value, glyph] : std::vector<std::pair<double, int>> { { 8.0, 8 }, { 10.0, 0 } })
    {
        one->setValue (value);
        EXPECT_EQ (shownAt (*editor, { 200, 100 }), (Frame { SkinImage::digits, glyph })) << value;
    }
}

TEST_F (MarkerSkinTest, FaderCapRunsFromThreeToTravelMinusThreeBelowItsCentre)
{
    auto editor = editorWith ([] (TestLayoutEditor& e) { e.addFader (110, {}, 300, 200, 80); });
    auto* fader = editor->getSlider (110);
    ASSERT_NE (fader, nullptr);
    // A fader at 300,200 with a travel of 80 gets bounds 280,192 and 40 x 96.
    EXPECT_EQ (fader->getBounds(), juce::Rectangle<int> (280, 192, 40, 96));
    fader->setRange (0.0, 1.0);

    const Frame cap { SkinImage::faderCap, 0 };

    // At 1.0 the cap centres 3 below y = 200, at 203, and its rows start at 195; at 0.0 it centres
    // at 200 + 80 - 3 = 277 and ends at row 284.
    fader->setValue (1.0);
    auto image = editor->snapshot();
    EXPECT_EQ (markers::frameAt (image, { 300, 203 }), cap);
    EXPECT_EQ (markers::frameAt (image, { 300, 195 }), cap);   // its top row
    EXPECT_EQ (markers::frameAt (image, { 300, 194 }), backgroundFrame);
    EXPECT_EQ (markers::frameAt (image, { 300, 277 }), backgroundFrame);

    fader->setValue (0.0);
    image = editor->snapshot();
    EXPECT_EQ (markers::frameAt (image, { 300, 277 }), cap);
    EXPECT_EQ (markers::frameAt (image, { 300, 284 }), cap);   // its bottom row
    EXPECT_EQ (markers::frameAt (image, { 300, 285 }), backgroundFrame);
    EXPECT_EQ (markers::frameAt (image, { 300, 203 }), backgroundFrame);
}

TEST_F (MarkerSkinTest, DimmingFadesKnobsAndPickersButNotTogglesFadersOrDisplays)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        e.addKnob (27, ParamRef::byId ("knob"), 100, 100, SkinImage::knobMedium);
        e.addToggle (0, ParamRef::byId ("toggle"), 200, 100, SkinImage::power, 18, 18, false);
        e.addPicker (0, ParamRef::byId ("wave"), 300, 100, SkinImage::lfoWaves);
        e.addFader (110, ParamRef::byId ("plain"), 400, 100, 40);
        e.addSevenSeg (0, ParamRef::byId ("plain"), 500, 100, 2);
    });

    // The four IDs dim five widgets; "plain" reaches both the fader and the display.
    for (const auto* id : { "knob", "toggle", "wave", "plain" })
        editor->setDimmed (ParamRef::byId (id), true);

    const auto image = editor->snapshot();
    const auto under = markers::colourOf (SkinImage::background, 0);
    // The knob and the picker are expected as if drawn at 0.32 opacity over the background's frame
    // 0.
    EXPECT_TRUE (near (image.getPixelAt (100, 100), blend (markers::colourOf (SkinImage::knobMedium, 0), under, 0.32f)))
        << image.getPixelAt (100, 100).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (300, 100), blend (markers::colourOf (SkinImage::lfoWaves, 0), under, 0.32f)));
    // The toggle, the fader cap and the display keep their full frames.
    EXPECT_EQ (markers::frameAt (image, { 200, 100 }), (Frame { SkinImage::power, 0 }));
    EXPECT_EQ (markers::frameAt (image, { 400, 137 }), (Frame { SkinImage::faderCap, 0 })); // at 0, the bottom
    // The two-digit display at 500 spans 488 to 512, so its second digit's centre is 506; the
    // value is 0.
    EXPECT_EQ (markers::frameAt (image, { 506, 100 }), (Frame { SkinImage::digits, 0 }));

    for (auto* control : std::initializer_list<juce::Component*> { editor->getSlider (27), editor->getToggle (0), editor->getPicker (0),
                                                                   editor->getSlider (110) })
    {
        // Each dimmed control also stops taking clicks, for itself and for its children.
        EXPECT_TRUE (isDimmed (*control));
        bool self = true, children = true;
        control->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }

    // The display neither dims nor gets the dim property.
    EXPECT_FALSE (isDimmed (*editor->getSevenSeg (0)));
    EXPECT_FALSE (editor->getSevenSeg (0)->getProperties().contains (orvDimProperty()));
}

TEST_F (MarkerSkinTest, SetDimmedRepaintsOnlyOnAChangeAndSkipsDisplays)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        e.addKnob (27, ParamRef::byIndex (3), 100, 100, SkinImage::knobSmall);
        e.addToggle (0, ParamRef::byIndex (3), 200, 100, SkinImage::power, 18, 18, false);
        e.addSevenSeg (0, ParamRef::byIndex (3), 300, 100, 2);
    });

    // No ID: the base editor binds nothing, so nothing is marked and nothing dims.
    EXPECT_FALSE (editor->getSlider (27)->getProperties().contains (orvParamProperty()));
    // With no property bound, dimming by index finds nothing.
    editor->setDimmed (ParamRef::byIndex (3), true);
    EXPECT_FALSE (isDimmed (*editor->getSlider (27)));

    // Marked by index as a layout that binds by index would mark them.
    for (juce::Component* c : { (juce::Component*) editor->getSlider (27), (juce::Component*) editor->getToggle (0),
                                (juce::Component*) editor->getSevenSeg (0) })
        setParamRefProperty (*c, ParamRef::byIndex (3));

    // Each counter records the repaints of one component from here on.
    auto& knob = countRepaints (*editor->getSlider (27));
    auto& toggle = countRepaints (*editor->getToggle (0));
    auto& display = countRepaints (*editor->getSevenSeg (0));

    editor->setDimmed (ParamRef::byId ("3"), true); // an ID never matches an index
    EXPECT_EQ (knob.total(), 0);

    // Only the first of two identical calls changes the state, so each control repaints once; the
    // display is skipped.
    editor->setDimmed (ParamRef::byIndex (3), true);
    editor->setDimmed (ParamRef::byIndex (3), true);
    EXPECT_EQ (knob.total(), 1);
    EXPECT_EQ (toggle.total(), 1);
    EXPECT_EQ (display.total(), 0);

    // Undimming repaints again and restores mouse clicks for the knob and its children.
    editor->setDimmed (ParamRef::byIndex (3), false);
    EXPECT_EQ (knob.total(), 2);
    EXPECT_FALSE (isDimmed (*editor->getSlider (27)));
    bool self = false, children = false;
    editor->getSlider (27)->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);
}

TEST_F (MarkerSkinTest, HitAreas)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        e.addFader (110, {}, 300, 200, 80);                                 // bounds 280, 192, 40 x 96
        e.addToggle (0, {}, 100, 100, SkinImage::power, 18, 18, false);   // bounds 88, 88, 24 x 24
        e.addKnob (27, {}, 500, 100, SkinImage::knobSmall);                // bounds 488, 88, 24 x 24
    });

    juce::Component* fader = editor->getSlider (110);
    juce::Component* toggle = editor->getToggle (0);
    juce::Component* knob = editor->getSlider (27);

    struct Case
    {
        // A point, and the component getComponentAt should return there.
        juce::Point<int> point;
        juce::Component* expected;
    };

    // The fader's column: (40 - 34) / 2 = 3 to 37 across, (16 - 11) / 2 = 2 to 13 + 80 down,
    // exclusive on every side; a click on an edge reaches the editor beneath.
    const Case cases[] = {
        { { 283, 240 }, editor.get() }, { { 284, 240 }, fader }, { { 316, 240 }, fader }, { { 317, 240 }, editor.get() },
        { { 300, 194 }, editor.get() }, { { 300, 195 }, fader }, { { 300, 284 }, fader }, { { 300, 285 }, editor.get() },
        { { 91, 100 }, editor.get() },  { { 92, 100 }, toggle }, { { 108, 100 }, toggle }, { { 109, 100 }, editor.get() },
        { { 488, 88 }, knob },          { { 511, 111 }, knob },
    };

    // The toggle answers only from 92 to 108 across, strictly inside its 88 to 112 bounds; the
    // knob answers even at its corner pixels, 488,88 and 511,111.
    for (const auto& c : cases)
        EXPECT_EQ (editor->getComponentAt (c.point), c.expected) << c.point.toString();
}

TEST_F (MarkerSkinTest, AnUnboundToggleFlipsItselfAndRepaintsTheEditor)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        // Index 9 finds no parameter in the base editor, so the toggle gets no property.
        e.addToggle (0, ParamRef::byIndex (9), 100, 100, SkinImage::power, 18, 18, false); // resolves to nothing
        e.addToggle (1, ParamRef::byId ("toggle"), 200, 100, SkinImage::power, 18, 18, false);
    });

    auto* unbound = editor->getToggle (0);
    auto* bound = editor->getToggle (1);
    EXPECT_FALSE (unbound->getProperties().contains (orvParamProperty()));
    EXPECT_EQ (bound->getProperties()[orvParamProperty()], juce::var ("toggle"));
    // `whole` counts repaints of the editor as a whole.
    auto& repaints = countRepaints (*editor);

    unbound->triggerClick();
    // The click takes effect through the message loop; the unbound toggle flips itself and
    // repaints the editor.
    EXPECT_TRUE (dispatchUntil ([&] { return unbound->getToggleState(); }));
    EXPECT_EQ (repaints.whole, 1);

    bound->triggerClick();
    // The bound toggle sets its parameter instead and brings no whole-editor repaint, so the count
    // stays at 1.
    EXPECT_TRUE (dispatchUntil ([&] { return bound->getToggleState(); }));
    EXPECT_TRUE (processor.toggle->get());
    EXPECT_EQ (repaints.whole, 1);

    unbound->triggerClick();
    EXPECT_TRUE (dispatchUntil ([&] { return ! unbound->getToggleState(); }));
    EXPECT_EQ (repaints.whole, 2);
}

TEST_F (MarkerSkinTest, MakersPlaceControlsInCreationOrderAndCustomsBeyondTheSlotsAreIgnored)
{
    // Built without editorWith so the test can assert on `initialised` itself.
    auto editor = std::make_unique<TestLayoutEditor> (processor, [] (TestLayoutEditor& e)
    {
        // The custom factory returns null for "none" and a named component otherwise.
        e.customs = [] (const juce::String& name, int) { return name == "none" ? nullptr : std::make_unique<juce::Component> (name); };
        e.addKnob (30, {}, 100, 100, SkinImage::knobSmall);
        e.addCustom (13, "beyond", 0, 0, 10, 10);
        e.addCustom (2, "meter", 40, 50, 20, 120);
        e.addCustom (3, "none", 0, 0, 10, 10);
        e.addToggle (5, {}, 200, 100, SkinImage::power, 18, 18, false);
        e.addKnob (27, {}, 100, 100, SkinImage::knobSmall);
        e.addKnob (200, {}, 100, 100, SkinImage::knobSmall); // no such slot
    });
    ASSERT_TRUE (editor->initialised);

    // Children follow creation order; the custom in slot 13, the null "none" and the knob in slot
    // 200 add none.
    const std::vector<juce::Component*> expected { editor->getSlider (30), editor->getCustom (2), editor->getToggle (5), editor->getSlider (27) };
    ASSERT_EQ (editor->getNumChildComponents(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        EXPECT_EQ (editor->getChildComponent (i), expected[(size_t) i]) << i;
        EXPECT_TRUE (expected[(size_t) i]->isVisible());
    }

    auto* meter = editor->getCustom (2);
    EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (40, 50, 20, 120));
    EXPECT_EQ (editor->getCustomName (2), "meter");
    // A custom's name is recorded even when its factory returned null.
    EXPECT_EQ (editor->getCustomName (3), "none");
    EXPECT_EQ (editor->getCustom (3), nullptr);
    EXPECT_FALSE (meter->getProperties().contains (orvParamProperty()));

    for (auto* widget : { (juce::Component*) editor->getSlider (30), (juce::Component*) editor->getToggle (5) })
        EXPECT_TRUE (widget->isPaintingUnclipped());
}

TEST_F (MarkerSkinTest, FindParameterByIdFindsRangedParametersOnly)
{
    auto editor = editorWith (nullptr);
    EXPECT_EQ (editor->findParameter (ParamRef::byId ("knob")), processor.knob);
    EXPECT_EQ (editor->findParameter (ParamRef::byId ("wave")), processor.wave);
    EXPECT_EQ (editor->findParameter (ParamRef::byId ("missing")), nullptr);
    // The base editor resolves IDs only, to ranged parameters; an index or an empty ref gives
    // null.
    EXPECT_EQ (editor->findParameter (ParamRef::byIndex (0)), nullptr);
    EXPECT_EQ (editor->findParameter ({}), nullptr);
}

TEST_F (MarkerSkinTest, LinksShowOneKnobOfAPair)
{
    auto editor = editorWith ([] (TestLayoutEditor& e)
    {
        e.addToggle (0, ParamRef::byId ("toggle"), 100, 100, SkinImage::power, 18, 18, false);
        e.addKnob (27, {}, 200, 100, SkinImage::knobSmall);
        e.addKnob (28, {}, 200, 100, SkinImage::knobSmall);
        // Link 0 ties toggle 0 to knobs 27 and 28: with the toggle off, 28 shows; with it on, 27
        // does.
        e.addLink (0, 0, 27, 28);
        e.addLink (1, 3, 27, 28);  // empty toggle slot
        e.addLink (9, 0, 27, 28);  // no such link
    });

    // Applied once at the end of initialise: the toggle is off.
    EXPECT_FALSE (editor->getSlider (27)->isVisible());
    EXPECT_TRUE (editor->getSlider (28)->isVisible());
    // Link 1 names empty toggle slot 3, so it has no button; link 9 adds nothing.
    EXPECT_EQ (editor->getLink (1)->button, nullptr);

    processor.toggle->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (editor->getToggle (0)->getToggleState());
    EXPECT_TRUE (editor->getSlider (28)->isVisible()); // until the toggle is drawn

    // Drawing the editor is what applies the link to the knobs' visibility.
    editor->snapshot();
    EXPECT_TRUE (editor->getSlider (27)->isVisible());
    EXPECT_FALSE (editor->getSlider (28)->isVisible());
}

TEST_F (MarkerSkinTest, PickerMenuItemsShowTheirKeyedPicture)
{
    const auto editor = editorWith (nullptr); // holds the skin
    WidgetLookAndFeel lookAndFeel;
    int width = 0, height = 0;
    // An item whose text is an image key asks for 48 x 32, whatever the standard height of 20.
    lookAndFeel.getIdealPopupMenuItemSize (encodeImageKey (SkinImage::lfoWaves, 2), false, 20, width, height);
    EXPECT_EQ (width, 48);
    EXPECT_EQ (height, 32);

    struct Case
    {
        juce::String text;
        bool highlighted;
        Frame picture;
        juce::Colour fill;
    };

    // Each case lists the frame expected at 10,10 and the fill expected at the item's corner; text
    // that is not a key falls back to the background frame.
    const Case cases[] = {
        { encodeImageKey (SkinImage::lfoWaves, 2), false, { SkinImage::lfoWaves, 2 }, juce::Colour (0xff1b1b1b) },
        { encodeImageKey (SkinImage::lfoWaves, 3), false, { SkinImage::lfoWaves, 3 }, juce::Colour (0xff242424) },
        { encodeImageKey (SkinImage::lfoWaves, 3), true, { SkinImage::lfoWaves, 3 }, juce::Colour (0xff22233d) },
        { "not a key", false, { SkinImage::background, 0 }, juce::Colour (0xff1b1b1b) },
    };

    for (const auto& c : cases)
    {
        juce::Image item (juce::Image::ARGB, 60, 40, true);
        {
            juce::Graphics g (item);
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 60, 40 }, false, true, c.highlighted, false, false, c.text, {}, nullptr, nullptr);
        }

        EXPECT_EQ (markers::frameAt (item, { 10, 10 }), c.picture) << c.text;
        EXPECT_EQ (item.getPixelAt (1, 1), c.fill) << c.text;

        if (c.picture.strip != SkinImage::background) // the fallback frame covers the whole item
        {
            EXPECT_EQ (item.getPixelAt (58, 38), c.fill) << c.text;
        }
    }
}

//==============================================================================
namespace
{
struct Selector
{
    explicit Selector (int nameWidth, bool pButton = false)
        : widget (SkinImage::nameBox, SkinImage::prevButton, SkinImage::nextButton, nameWidth, 24, 24, 13, pButton)
    {
        // Each callback counts how often its zone's action has run.
        widget.onNameClick = [this] { ++names; };
        widget.onPrev = [this] { ++prevs; };
        widget.onNext = [this] { ++nexts; };
        widget.onPButton = [this] { ++ps; };
    }

    void click (juce::Point<int> down, juce::Point<int> up, bool right = false)
    {
        // Press and release are sent as separate events, so the zone is chosen at the press and
        // checked at the release.
        widget.mouseDown (mouseEventAt (widget, down, right));
        widget.mouseUp (mouseEventAt (widget, up, right));
    }

    SampleBrowserWidget widget;
    int names = 0, prevs = 0, nexts = 0, ps = 0;
};
} // namespace

TEST_F (MarkerSkinTest, SelectorNamesGlideOnlyWhenWiderThanTheBoxAllows)
{
    const juce::String name ("Classic/Precision 22/Precise");
    const auto width = makeSkinFont (13.0f).getStringWidthFloat (name);
    // The name fits when the box is its ceiled text width plus 24; the widget adds 56 for the
    // previous and next zones, 28 each.
    const auto fits = (int) std::ceil (width) + 24;

    Selector exact (fits);
    EXPECT_EQ (exact.widget.getText(), "(no sample)");
    EXPECT_EQ (exact.widget.getBounds(), juce::Rectangle<int> (0, 0, fits + 56, 24));
    exact.widget.setText (name);
    EXPECT_FALSE (exact.widget.isScrolling());

    Selector tight (fits - 1);
    tight.widget.setText (name);
    // One pixel narrower and the name scrolls, starting at offset 0.
    EXPECT_TRUE (tight.widget.isScrolling());
    EXPECT_EQ (tight.widget.getMarqueeOffset(), 0.0f);

    // How far the text overruns the narrower box: text width minus (fits - 1 - 24).
    const auto overflow = width - (float) (fits - 1 - 24);

    for (int tick = 0; tick < 150; ++tick)
        tight.widget.stepMarquee();

    EXPECT_NEAR (tight.widget.getMarqueeOffset(), overflow, 1.0e-3f); // half way: the far end

    for (int tick = 0; tick < 150; ++tick)
        tight.widget.stepMarquee();

    EXPECT_NEAR (tight.widget.getMarqueeOffset(), 0.0f, 1.0e-3f);

    // Text that fits stops the scrolling.
    tight.widget.setText ("short");
    EXPECT_FALSE (tight.widget.isScrolling());
}

TEST_F (MarkerSkinTest, SelectorActionsRunWhenReleasedInTheZonePressed)
{
    Selector selector (100, true); // name 0-99, prev 104-127, next 132-155, P 160-183
    // With the "P" button there are three 28-wide zones after the 100-wide name.
    EXPECT_EQ (selector.widget.getWidth(), 100 + 3 * 28);

    selector.click ({ 110, 10 }, { 140, 10 });  // press previous, release over next
    EXPECT_EQ (selector.prevs + selector.nexts, 0);
    // The pressed zone resets to 0 once the button is released.
    EXPECT_EQ (selector.widget.getPressedZone(), 0);

    // A release inside the pressed zone counts even at another point in it, as 120,20 inside
    // previous does.
    selector.click ({ 110, 10 }, { 120, 20 });
    selector.click ({ 140, 10 }, { 140, 10 });
    selector.click ({ 170, 5 }, { 170, 5 });
    selector.click ({ 50, 12 }, { 50, 12 });
    EXPECT_EQ (selector.prevs, 1);
    EXPECT_EQ (selector.nexts, 1);
    EXPECT_EQ (selector.ps, 1);
    EXPECT_EQ (selector.names, 1);

    selector.click ({ 50, 12 }, { 50, 12 }, true); // a right click on the name box is ignored
    EXPECT_EQ (selector.names, 1);

    Selector plain (100);
    // Without the "P" button the widget has only two button zones, so this press finds no "P"
    // zone.
    plain.click ({ 170, 5 }, { 170, 5 });          // no "P" button there
    EXPECT_EQ (plain.ps, 0);
    // 170 lies past the last zone, and 102 falls in the gap between the name box and previous.
    EXPECT_EQ (plain.widget.zoneAt ({ 170, 5 }), SampleBrowserWidget::noZone);
    EXPECT_EQ (plain.widget.zoneAt ({ 102, 5 }), SampleBrowserWidget::noZone);
}
} // namespace widget_drawing_test

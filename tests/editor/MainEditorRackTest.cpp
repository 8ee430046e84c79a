#include "MainEditorRig.h"
#include "RackTestSupport.h"

#include "editor/CompressorCurveWidget.h"
#include "editor/EchoBodeWidget.h"
#include "editor/EqCurveWidget.h"
#include "editor/LimiterMeterWidget.h"
#include "editor/WaveshaperDisplayWidget.h"
#include "engine/ParamIndex.h"
#include "support/ProcessorHarness.h"

#include <utility>

namespace
{
juce::String slotNames (const RackBayComponent& rack)
{
    juce::StringArray names;

    for (const auto& s : rack.getSlots())
        names.add (s.name);

    return names.joinIntoString (",");
}

juce::Point<int> closePoint (const RackSlot& slot) { return { slot.x + slot.width - 8, 17 }; }

juce::MouseEvent wheelEventAt (juce::Component& c, juce::Point<int> p) { return mouseEventAt (c, p); }
} // namespace

TEST (MainEditorRack, TheEditorMakesTheStripAndDisplaysAndItsTimerResyncsTheStrip)
{
    MainEditorRig rig;
    auto& editor = rig.open();
    auto* rack = editor.getRackStrip();
    ASSERT_NE (rack, nullptr);
    EXPECT_EQ (rack->getBounds(), juce::Rectangle<int> (0, 436, 1022, 190));
    EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), rack);
    EXPECT_EQ (slotNames (*rack), "Chorus,Echo,Reverb,Compressor,Limiter");

    EXPECT_NE (dynamic_cast<EchoBodeWidget*> (editor.getCustom (8)), nullptr);
    EXPECT_NE (dynamic_cast<WaveshaperDisplayWidget*> (editor.getCustom (9)), nullptr);
    EXPECT_NE (dynamic_cast<CompressorCurveWidget*> (editor.getCustom (10)), nullptr);
    EXPECT_NE (dynamic_cast<EqCurveWidget*> (editor.getCustom (11)), nullptr);
    EXPECT_NE (dynamic_cast<LimiterMeterWidget*> (editor.getCustom (12)), nullptr);
    EXPECT_EQ (editor.getFxDisplayBinder().echoDisplay.getComponent(), editor.getCustom (8));

    // A close in the strip changes the chain at once; the editor's next tick resynchronises
    // the strip, cutting its slide short.
    rack->mouseDown (mouseEventAt (*rack, closePoint (rack->getSlots()[2])));
    EXPECT_EQ (rig.processor->getFxChainNames().joinIntoString (","), "Chorus,Echo,Compressor,Limiter");
    EXPECT_TRUE (rack->isSliding());
    editor.timerCallback();
    EXPECT_TRUE (rack->isIdle());
    EXPECT_EQ (editor.getCachedRackOrder(), "Chorus,Echo,Compressor,Limiter");
    EXPECT_EQ (slotNames (*rack), "Chorus,Echo,Compressor,Limiter");

    // A restored project with all eleven: the wheel over the rack area pans, elsewhere not.
    restoreFxChain (*rig.processor, "Chorus,Echo,Reverb,Waveshaper,Compressor,DjFilter,EQ,Vowel,Exciter,Bass,Limiter");
    editor.timerCallback();
    EXPECT_EQ (rack->getSlots().size(), (size_t) 11);

    editor.mouseWheelMove (wheelEventAt (editor, { 500, 100 }), wheelOf (0.0f, -1.0f));
    EXPECT_FALSE (rack->isPanning());
    editor.mouseWheelMove (wheelEventAt (editor, { 500, 600 }), wheelOf (0.0f, -1.0f));
    EXPECT_TRUE (rack->isPanning());
    EXPECT_FLOAT_EQ (rack->getScroll(), 90.0f);

    for (int i = 0; i < RackBayComponent::idleTicksToEndPan; ++i)
        rack->timerCallback();

    EXPECT_TRUE (rack->isIdle());
    EXPECT_EQ (rack->getSlots()[0].x, 40 - 90);
}

// A host restores a state or changes the program on its own thread while the editor opens.
// When that lands just after the strip has read the chain, the strip must still catch up at
// the editor's next tick.
TEST (MainEditorRack, AChainChangedJustAfterTheStripReadItWhileTheEditorOpensReachesTheStrip)
{
    // Changes its chain right after the next reading of it, as another thread's restore can.
    struct ChainChangingProcessor : OrvaneAudioProcessor
    {
        juce::StringArray getFxChainNames() const override
        {
            auto names = OrvaneAudioProcessor::getFxChainNames();

            if (std::exchange (changeAfterNextRead, false))
                restoreFxChain (const_cast<ChainChangingProcessor&> (*this), "Chorus,Bass");

            return names;
        }

        mutable bool changeAfterNextRead = false;
    };

    MainEditorRig rig;
    auto processor = std::make_unique<ChainChangingProcessor>();
    auto& p = *processor;
    rig.processor = std::move (processor);
    ASSERT_EQ (p.getFxChainNames().joinIntoString (","), "Chorus,Echo,Reverb,Compressor,Limiter");

    p.changeAfterNextRead = true;
    auto& editor = rig.open();
    ASSERT_FALSE (p.changeAfterNextRead);
    ASSERT_EQ (p.getFxChainNames().joinIntoString (","), "Chorus,Bass");

    editor.timerCallback();
    EXPECT_EQ (slotNames (*editor.getRackStrip()), "Chorus,Bass");
    EXPECT_EQ (editor.getCachedRackOrder(), "Chorus,Bass");
}

TEST (MainEditorRack, ClosingTheEditorMidSlideMidDragOrWithTheMenuOpenLeavesNothingBehind)
{
    MainEditorRig rig;
    auto& p = *rig.processor;

    // Mid-slide, after an add.
    {
        auto& editor = rig.open();
        auto* rack = editor.getRackStrip();
        rack->mouseDown (mouseEventAt (*rack, rack->getAddButtonBounds().getCentre()));
        ASSERT_EQ (rig.ui.menus.size(), (size_t) 1);

        for (juce::PopupMenu::MenuItemIterator it (rig.ui.menus.back().menu); it.next();)
            if (it.getItem().text == "Vowel")
                it.getItem().action();

        rack->timerCallback();
        ASSERT_TRUE (rack->isSliding());
        rig.editor.reset();
    }

    // Mid-drag of a header, and mid-drag of the echo band and an equaliser handle: their
    // gestures end with the editor.
    {
        auto& editor = rig.open();
        auto* rack = editor.getRackStrip();
        const juce::Point<int> down (200, 12);
        rack->mouseDown (mouseEventAt (*rack, down));
        rack->mouseDrag (dragEventAt (*rack, down, { 500, 12 }));
        ASSERT_EQ (rack->getDragIndex(), 1);

        GestureRecorder lowPass (*p.getParameterCache().getParameter (ParamIndex::echoFeedbackLP));
        auto* echo = dynamic_cast<EchoBodeWidget*> (editor.getCustom (8));
        echo->mouseDown (mouseEventAt (*echo, { 100, 14 }));
        echo->mouseDrag (dragEventAt (*echo, { 100, 14 }, { 60, 10 }));

        GestureRecorder bellGain (*p.getParameterCache().getParameter (ParamIndex::eqB1Gain));
        auto* eq = dynamic_cast<EqCurveWidget*> (editor.getCustom (11));
        const auto handle = eq->handlePosition (1).toInt();
        eq->mouseDown (mouseEventAt (*eq, handle));
        eq->mouseDrag (dragEventAt (*eq, handle, handle + juce::Point<int> (0, -20)));

        rig.editor.reset();
        EXPECT_EQ (lowPass.summary(), "begin value end");
        EXPECT_EQ (bellGain.summary(), "begin value end");
    }

    // The add menu answered after the editor closed adds nothing.
    std::function<void()> lateChoice;

    {
        auto& editor = rig.open();
        auto* rack = editor.getRackStrip();
        rack->mouseDown (mouseEventAt (*rack, rack->getAddButtonBounds().getCentre()));
        juce::PopupMenu::MenuItemIterator it (rig.ui.menus.back().menu);
        ASSERT_TRUE (it.next());
        lateChoice = it.getItem().action;
        rig.editor.reset();
    }

    const auto chain = p.getFxChainNames();
    lateChoice();
    EXPECT_EQ (p.getFxChainNames(), chain);
}

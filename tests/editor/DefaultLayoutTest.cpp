/*
 * Checks that the editor's default layout places every control from the DefaultLayout tables in
 * its slot, in child order, bound to the right parameter. It also checks that tempo-sync switches
 * swap their knob pairs. Each test writes a marker skin into a temporary factory folder and
 * restores a chain holding every module. It then builds the real editor on the processor and
 * compares each control against the table entry it came from.
 */
#include "EditorTestSupport.h"

#include "editor/DefaultLayout.h"
#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/RackBayComponent.h"
#include "processor/OrvaneAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "support/ProcessorHarness.h"

namespace
{
// Every effect module in the rack strip's table order: each module's controls at home.
const char* const allModulesAtHome = "Chorus,Echo,Reverb,Waveshaper,Compressor,DjFilter,EQ,Vowel,Exciter,Bass,Limiter";

// Builds a rectangle of the given size centred on (x, y). With a 48 × 48 knob at (100, 60), this
// gives x 76 to 124.
juce::Rectangle<int> centred (int x, int y, juce::Point<int> size)
{
    return juce::Rectangle<int> (size.x, size.y).withCentre ({ x, y });
}

// One row of any of the layout's control tables, as the editor should have made it.
struct ExpectedControl
{
    juce::Component* control;
    int parameter;
    const char* parameterId;
    juce::Rectangle<int> bounds;
};

// Sets the parameter to a normalised value and expects the control to show it immediately. A
// toggle is on from 0.5 upward. A slider's proportion must match within 1e-6. A picker shows its
// last item for 1 and its first for 0. Any other control type is not checked.
void expectFollows (juce::Component& control, juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValueNotifyingHost (normalised);

    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&control))
    {
        EXPECT_EQ (toggle->getToggleState(), normalised >= 0.5f) << parameter.paramID;
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (&control))
    {
        EXPECT_NEAR (slider->valueToProportionOfLength (slider->getValue()), normalised, 1.0e-6) << parameter.paramID;
    }
    else if (auto* picker = dynamic_cast<juce::ComboBox*> (&control))
    {
        EXPECT_EQ (picker->getSelectedItemIndex(), normalised >= 0.5f ? picker->getNumItems() - 1 : 0) << parameter.paramID;
    }
}
} // namespace

TEST (DefaultLayout, EveryControlStandsInItsSlotBoundToItsParameterByIndex)
{
    MarkerSkinFolder folder;
    OrvaneAudioProcessor processor;
    restoreFxChain (processor, allModulesAtHome);
    OrvaneAudioProcessorEditor editor (processor);
    ASSERT_TRUE (editor.resourcesLoaded());
    // The editor takes the background frame's 1022 × 626 size.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1022, 626));

    // In the order the layout creates them, which is their order among the editor's children.
    std::vector<ExpectedControl> expected;

    // Entries are pushed in the editor's creation order: toggles, main knobs, pickers, alternative
    // knobs, faders, then seven-segment readouts. Each entry's index is then checked against the
    // child at that index.
    for (const auto& t : DefaultLayout::toggles)
        expected.push_back ({ editor.getToggle (t.slot), t.parameter, t.parameterId, centred (t.x, t.y, markers::frameSize (t.strip)) });

    const auto addKnob = [&] (const KnobSlotSpec& k)
    {
        expected.push_back ({ editor.getSlider (k.slot), k.parameter, k.parameterId, centred (k.x, k.y, markers::frameSize (k.strip)) });
    };

    for (const auto& k : DefaultLayout::knobs)
        if (k.slot < DefaultLayout::firstAlternativeKnob)
            addKnob (k);

    for (const auto& p : DefaultLayout::pickers)
        expected.push_back ({ editor.getPicker (p.slot), p.parameter, p.parameterId, centred (p.x, p.y, markers::frameSize (p.strip)) });

    for (const auto& k : DefaultLayout::knobs)
        if (k.slot >= DefaultLayout::firstAlternativeKnob)
            addKnob (k);

    const auto cap = markers::frameSize (SkinImage::faderCap);

    // A fader is one cap wide. Its top edge is half a cap above its y, and its height covers the
    // cap plus its travel.
    for (const auto& f : DefaultLayout::faders)
        expected.push_back ({ editor.getSlider (f.slot), f.parameter, f.parameterId,
                              { f.x - cap.x / 2, f.y - cap.y / 2, cap.x, cap.y + f.travel } });

    // A readout is 12 px wide per digit and 18 px tall.
    for (const auto& s : DefaultLayout::sevenSegs)
        expected.push_back ({ editor.getSevenSeg (s.slot), s.parameter, s.parameterId, centred (s.x, s.y, { 12 * s.digits, 18 }) });

    ASSERT_EQ (expected.size(), (size_t) 125);

    // Then the custom components, at their places, and the rack strip in front of them all.
    int made = 0;

    // Only customs the editor actually made are counted. They follow the 125 controls in child
    // order.
    for (const auto& c : DefaultLayout::customs)
        if (auto* custom = editor.getCustom (c.slot))
        {
            EXPECT_EQ (editor.getChildComponent (125 + made++), custom) << c.name;
            EXPECT_EQ (custom->getBounds(), juce::Rectangle<int> (c.x, c.y, c.width, c.height)) << c.name;
        }

    EXPECT_EQ (made, 13);
    // The rack strip is the single child after the customs, so it is in front of everything else.
    ASSERT_EQ (editor.getNumChildComponents(), 125 + made + 1);
    EXPECT_EQ (editor.getChildComponent (125 + made), editor.getRackStrip());

    std::set<int> bound;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        ASSERT_NE (e.control, nullptr) << e.parameterId;
        EXPECT_EQ (editor.getChildComponent ((int) i), e.control) << e.parameterId;
        EXPECT_EQ (e.control->getBounds(), e.bounds) << e.parameterId;
        EXPECT_EQ (e.control->getProperties()[orvParamProperty()], juce::var (e.parameter)) << e.parameterId;
        EXPECT_STREQ (parameterTable()[(size_t) e.parameter].id, e.parameterId);
        // A second insert of the same index fails, which catches two controls bound to one
        // parameter.
        EXPECT_TRUE (bound.insert (e.parameter).second) << e.parameterId << " has two controls";

        auto* parameter = processor.getParameterCache().getParameter (e.parameter);
        const auto before = parameter->getValue();

        // Driving each parameter to 1 and then 0 shows the control follows in both directions.
        for (const auto normalised : { 1.0f, 0.0f })
            expectFollows (*e.control, *parameter, normalised);

        // Restoring the value keeps later controls, whose visibility may depend on it, at their
        // defaults.
        parameter->setValueNotifyingHost (before);
    }

    for (const auto index : DefaultLayout::unboundParameters)
        EXPECT_EQ (bound.count (index), (size_t) 0) << index;

    // Bound and unbound parameters are disjoint by the check above, and together they cover every
    // parameter.
    EXPECT_EQ (bound.size() + std::size (DefaultLayout::unboundParameters), (size_t) kNumParameters);

    // No slider occupies slots 0 through 26.
    for (int slot = 0; slot < 27; ++slot)
        EXPECT_EQ (editor.getSlider (slot), nullptr) << slot;

    for (const auto& c : DefaultLayout::customs)
        EXPECT_EQ (editor.getCustomName (c.slot), c.name);
}

TEST (DefaultLayout, LinkedKnobPairsFollowTheirToggleAtItsNextPaint)
{
    MarkerSkinFolder folder;
    OrvaneAudioProcessor processor;
    restoreFxChain (processor, allModulesAtHome);
    OrvaneAudioProcessorEditor editor (processor);
    ASSERT_TRUE (editor.resourcesLoaded());

    struct Pair
    {
        // This is a toggle's slot, its parameter index, and the knob shown while it is on and the
        // one shown while it is off.
        int toggleSlot, parameter, onKnob, offKnob;
    };

    // The tempo-sync switches are on by default, except the vowel's.
    const Pair pairs[] = { { 7, 36, 44, 105 }, { 8, 44, 49, 106 }, { 5, 10, 30, 29 },
                           { 15, 69, 64, 107 }, { 15, 69, 65, 108 }, { 23, 119, 89, 109 } };

    const auto showing = [&] (const Pair& p, bool on)
    {
        return editor.getSlider (p.onKnob)->isVisible() == on && editor.getSlider (p.offKnob)->isVisible() == ! on;
    };

    // Every pair starts by showing its on-knob, except parameter 119's pair, which starts off.
    for (const auto& p : pairs)
        EXPECT_TRUE (showing (p, p.parameter != 119)) << p.onKnob;

    for (const auto& p : pairs)
    {
        auto* parameter = processor.getParameterCache().getParameter (p.parameter);
        const bool wasOn = parameter->getValue() >= 0.5f;
        parameter->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
        // Changing the parameter alone does not swap the knobs yet.
        EXPECT_TRUE (showing (p, wasOn)) << "before the toggle is drawn " << p.onKnob;

        // Painting the toggle through a snapshot is what applies the swap.
        editor.getToggle (p.toggleSlot)->createComponentSnapshot (editor.getToggle (p.toggleSlot)->getLocalBounds());
        EXPECT_TRUE (showing (p, ! wasOn)) << p.onKnob;
        // The parameter is restored and repainted so that the next pair, including the second one
        // on toggle 15, starts from the defaults.
        parameter->setValueNotifyingHost (wasOn ? 1.0f : 0.0f);
        editor.getToggle (p.toggleSlot)->createComponentSnapshot (editor.getToggle (p.toggleSlot)->getLocalBounds());
    }

    // One switch, both echo channels.
    EXPECT_EQ (editor.getLink (3)->button, editor.getToggle (15));
    EXPECT_EQ (editor.getLink (4)->button, editor.getToggle (15));
}

#include "OrvaneAudioProcessorEditor.h"

#include "DefaultLayout.h"
#include "processor/OrvaneAudioProcessor.h"

OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor (OrvaneAudioProcessor& p)
    : orv::LayoutEditor (p), orvaneProcessor (p)
{
    initialise();
}

OrvaneAudioProcessorEditor::~OrvaneAudioProcessorEditor() = default;

void OrvaneAudioProcessorEditor::buildLayout()
{
    for (const auto& t : DefaultLayout::toggles)
        addToggle (t.slot, ParamRef::byIndex (t.parameter), t.x, t.y, t.strip, t.hitWidth, t.hitHeight, t.invert);

    for (const auto& k : DefaultLayout::knobs)
        if (k.slot < DefaultLayout::firstAlternativeKnob)
            addKnob (k.slot, ParamRef::byIndex (k.parameter), k.x, k.y, k.strip);

    for (const auto& p : DefaultLayout::pickers)
        addPicker (p.slot, ParamRef::byIndex (p.parameter), p.x, p.y, p.strip);

    for (const auto& k : DefaultLayout::knobs)
    {
        if (k.slot < DefaultLayout::firstAlternativeKnob)
            continue;

        addKnob (k.slot, ParamRef::byIndex (k.parameter), k.x, k.y, k.strip);

        for (const auto& l : DefaultLayout::links)
            if (l.madeAfterKnob == k.slot)
                addLink (l.link, l.toggleSlot, l.onSlot, l.offSlot);
    }

    for (const auto& f : DefaultLayout::faders)
        addFader (f.slot, ParamRef::byIndex (f.parameter), f.x, f.y, f.travel);

    for (const auto& s : DefaultLayout::sevenSegs)
        addSevenSeg (s.slot, ParamRef::byIndex (s.parameter), s.x, s.y, s.digits);

    for (const auto& c : DefaultLayout::customs)
        addCustom (c.slot, c.name, c.x, c.y, c.width, c.height);
}

juce::RangedAudioParameter* OrvaneAudioProcessorEditor::findParameter (const ParamRef& ref)
{
    if (ref.hasId())
        return orv::LayoutEditor::findParameter (ref);

    return orvaneProcessor.getParameterCache().getParameter (ref.index);
}

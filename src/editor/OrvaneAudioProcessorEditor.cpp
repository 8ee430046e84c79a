#include "OrvaneAudioProcessorEditor.h"

#include "BandDisplay.h"
#include "DefaultLayout.h"
#include "InputLight.h"
#include "InputMeter.h"
#include "RackBayComponent.h"
#include "SampleBrowserWidget.h"
#include "SelectorTexts.h"
#include "UiServices.h"
#include "browser/PresetManagerWindow.h"
#include "engine/ParamIndex.h"
#include "processor/OrvaneAudioProcessor.h"
#include "sequence_editor/SequenceEditorWindow.h"

namespace
{
// The main editors open in this module, on the message thread.
int& liveMainEditors()
{
    static int count = 0;
    return count;
}
} // namespace

OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor (OrvaneAudioProcessor& p)
    : orv::LayoutEditor (p), orvaneProcessor (p), fxDisplayBinder (p)
{
    ++liveMainEditors();

    // Without the skin there is only the error face: no selectors, no strip, no timer.
    if (! initialise())
        return;

    // Over every control, so that its headers, add button and bar take their clicks.
    rackStrip = std::make_unique<RackBayComponent> (orvaneProcessor, *this);
    rackStrip->setBounds (0, RackLayout::stripTop, RackBayComponent::viewWidth, RackLayout::stripHeight);
    addAndMakeVisible (*rackStrip);
    rackStrip->toFront (false);

    syncRackStrip();
    refreshHeader();
    startTimer (timerIntervalMs);
}

OrvaneAudioProcessorEditor::~OrvaneAudioProcessorEditor()
{
    // Nothing may tick into a half-destroyed editor; the windows and the strip refer to the
    // processor and go before the controls and the shared skin that the base releases.
    stopTimer();

    if (selectorMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    sequenceWindow.reset();
    presetWindow.reset();
    rackStrip.reset();

    // With the last editor its windows' dialogs go too: nothing is left to answer, and a file
    // chooser still open when the host releases the plug-in would outlive the GUI it runs on.
    if (--liveMainEditors() == 0)
        orv::uiServices().closeOpenDialogs();
}

//==============================================================================
void OrvaneAudioProcessorEditor::buildLayout()
{
    addDefaultLayout();
}

juce::RangedAudioParameter* OrvaneAudioProcessorEditor::findParameter (const ParamRef& ref)
{
    if (ref.hasId())
        return orv::LayoutEditor::findParameter (ref);

    return orvaneProcessor.getParameterCache().getParameter (ref.index);
}

std::unique_ptr<SampleBrowserWidget> OrvaneAudioProcessorEditor::makeSelector (int nameWidth, int fontHeight, bool withPButton)
{
    return std::make_unique<SampleBrowserWidget> (SkinImage::nameBox, SkinImage::prevButton, SkinImage::nextButton,
                                                  nameWidth, 24, 24, fontHeight, withPButton);
}

std::unique_ptr<juce::Component> OrvaneAudioProcessorEditor::createCustomComponent (const juce::String& name, int)
{
    // The selectors' actions hold the editor itself: they are its children and never outlive it.
    if (name == "band_display")
        return std::make_unique<BandDisplay> (orvaneProcessor);

    if (name == "input_light")
        return std::make_unique<InputLight> (orvaneProcessor);

    if (name == "input_meter")
        return std::make_unique<InputMeter> (orvaneProcessor);

    if (name == "preset_select")
    {
        auto selector = makeSelector (196, 12, true);
        selector->onNameClick = [this] { showPresetMenu(); };
        selector->onPrev = [this] { stepPreset (-1); };
        selector->onNext = [this] { stepPreset (1); };
        selector->onPButton = [this] { openPresetManager(); };
        presetSelect = selector.get();
        return selector;
    }

    if (name == "analyzer_select")
    {
        auto selector = makeSelector (114, 13, false);
        selector->onNameClick = [this] { showAnalyzerMenu(); };
        selector->onPrev = [this] { stepAnalyzer (-1); };
        selector->onNext = [this] { stepAnalyzer (1); };
        analyzerSelect = selector.get();
        return selector;
    }

    if (name == "voice_select")
    {
        auto selector = makeSelector (64, 13, false);
        selector->onNameClick = [this] { showVoiceMenu(); };
        selector->onPrev = [this] { stepVoice (-1); };
        selector->onNext = [this] { stepVoice (1); };
        voiceSelect = selector.get();
        return selector;
    }

    if (name == "sequence_select")
    {
        auto selector = makeSelector (106, 13, false);
        selector->onNameClick = [this] { showSequenceMenu(); };
        selector->onPrev = [this] { stepSequence (-1); };
        selector->onNext = [this] { stepSequence (1); };
        sequenceSelect = selector.get();
        return selector;
    }

    if (name == "sequence_open")
    {
        auto button = std::make_unique<juce::TextButton> ("Edit");
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1d252b));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffb8c6d8));
        button->onClick = [this] { openSequenceWindow(); };
        return button;
    }

    return createFxDisplay (fxDisplayBinder, name);
}

//==============================================================================
juce::String OrvaneAudioProcessorEditor::currentPresetText() const
{
    return orv::shownPresetName (orvaneProcessor.getCurrentPresetName(), orvaneProcessor.isPresetModified());
}

juce::String OrvaneAudioProcessorEditor::currentRackOrder() const
{
    return orvaneProcessor.getFxChainNames().joinIntoString (",");
}

void OrvaneAudioProcessorEditor::timerCallback()
{
    if (orvaneProcessor.getCurrentAnalyzerName() != cachedAnalyzerName
        || orvaneProcessor.getCurrentVoiceName() != cachedVoiceName
        || orvaneProcessor.getCurrentSequenceName() != cachedSequenceName
        || currentPresetText() != cachedPresetText)
        refreshHeader();

    // The sequence's play controls mean nothing while the live input is the modulator.
    auto* source = orvaneProcessor.getParameterCache().getParameter (ParamIndex::vocSource);
    const int live = source != nullptr && source->getValue() < 0.5f ? 1 : 0;

    if (live != dimState)
    {
        dimState = live;

        for (const auto index : { ParamIndex::seqSync, ParamIndex::seqSpeed, ParamIndex::seqSyncSpd, ParamIndex::seqTrigger })
            setDimmed (ParamRef::byIndex (index), live != 0);
    }

    // Also catches the strip's own adds, removes and moves, which it does not report.
    if (currentRackOrder() != cachedRackOrder)
        syncRackStrip();
}

void OrvaneAudioProcessorEditor::syncRackStrip()
{
    // The strip's own reading, not a second one: a host thread's program change or restore
    // landing between two readings would leave the strip on the old chain with nothing left
    // to tell the timer so.
    if (rackStrip != nullptr)
        cachedRackOrder = rackStrip->syncWithRack().joinIntoString (",");
}

//==============================================================================
juce::DocumentWindow* OrvaneAudioProcessorEditor::getPresetWindow() const noexcept { return presetWindow.get(); }
juce::DocumentWindow* OrvaneAudioProcessorEditor::getSequenceWindow() const noexcept { return sequenceWindow.get(); }

void OrvaneAudioProcessorEditor::openPresetManager()
{
    if (presetWindow == nullptr)
    {
        presetWindow = std::make_unique<PresetManagerWindow> (orvaneProcessor);
        presetWindow->onPresetsChanged = [this] { refreshHeader(); };
    }

    presetWindow->setVisible (true);
    presetWindow->toFront (true);
}

void OrvaneAudioProcessorEditor::openSequenceWindow()
{
    if (sequenceWindow == nullptr)
        sequenceWindow = std::make_unique<SequenceEditorWindow> (orvaneProcessor);

    // The library may have changed while the window was hidden.
    sequenceWindow->getEditor().refreshLibraryList();
    sequenceWindow->setVisible (true);
    sequenceWindow->toFront (true);
}

//==============================================================================
void OrvaneAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel pans the strip wherever it turns over the rack's area, controls included;
    // elsewhere it does nothing.
    if (rackStrip == nullptr || ! rackStrip->getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    rackStrip->scrollByWheel (wheel);
}

void OrvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The background, or the error face.
    orv::LayoutEditor::paint (g);

    // The rack strip's module panels, while it rests, behind their controls.
    if (rackStrip != nullptr)
        rackStrip->paintPanelBackgrounds (g);
}

void OrvaneAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! resourcesLoaded())
        return;

    // A fixed build label: the plug-in reports the same version whenever it was compiled. It
    // sits in the header under the subtitle, the one spot no panel or rack module reaches.
    g.setColour (juce::Colour (0xb380c0ffu));
    g.setFont (juce::Font (10.0f));
    g.drawText (versionLabel, versionLabelArea, juce::Justification::centredLeft, true);
}

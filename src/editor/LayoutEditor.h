#pragma once

#include "BtnWidget.h"
#include "ControlLink.h"
#include "LayoutConfig.h"
#include "ParamRef.h"
#include "WaveformWidget.h"
#include "Widget.h"
#include "Widget7Seg.h"
#include "Widget7SegLookAndFeel.h"
#include "WidgetLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace orv
{
// The generic base of the plug-in's editor: shares the skin of the GUI resource file among
// all open editors, owns fixed arrays of control slots and offers makers that create a
// control in a slot from a skin strip, bind it to a parameter and place it. What goes where is
// the derived editor's buildLayout; when the resource file cannot be read, the editor builds
// nothing and shows a small error face instead.
//
// Message thread only.
class LayoutEditor : public juce::AudioProcessorEditor
{
public:
    explicit LayoutEditor (juce::AudioProcessor& processor);
    ~LayoutEditor() override;

    // Loads the skin (the first editor of the process) or shares it, then builds the layout.
    // False, with the reader's message kept and a 600 x 120 error face, when the resource file
    // cannot be opened. Call it from the derived constructor's body, so that its virtual calls
    // reach the derived editor.
    bool initialise();

    // The same with another configuration (tests swap the image loader).
    bool initialise (const LayoutConfig& configuration);

    // Dims or undims every knob, fader, picker and toggle bound to the reference; a dimmed
    // control ignores the mouse, and knobs and pickers are drawn faded. Seven-segment
    // displays are never dimmed.
    void setDimmed (const ParamRef& ref, bool dim);

    void paint (juce::Graphics&) override;
    void resized() override {}

    bool resourcesLoaded() const noexcept { return resourcesOk; }
    const juce::String& getErrorText() const noexcept { return errorText; }
    const LayoutConfig& getConfig() const noexcept { return config; }

    // The control slots (null when empty or out of range).
    Widget* getSlider (int slot) const noexcept;
    BtnWidget* getToggle (int slot) const noexcept;
    Widget7Seg* getSevenSeg (int slot) const noexcept;
    WaveformWidget* getPicker (int slot) const noexcept;
    juce::Component* getCustom (int slot) const noexcept;
    juce::String getCustomName (int slot) const;
    const ControlLink* getLink (int link) const noexcept;

    static constexpr int errorWidth = 600, errorHeight = 120;

protected:
    // Creates the controls with the makers below and fills the links; called once.
    virtual void buildLayout() = 0;

    // The parameter a reference binds to. By default: none without an ID, else the first of
    // the processor's parameters with that ID, when it is a ranged parameter.
    virtual juce::RangedAudioParameter* findParameter (const ParamRef& ref);

    // The component a custom slot shows, or none.
    virtual std::unique_ptr<juce::Component> createCustomComponent (const juce::String& name, int slot);

    // Makers, in editor coordinates. Each replaces its slot's content; a slot number out of
    // range does nothing.
    void addToggle (int slot, const ParamRef& ref, int x, int y, int strip, int hitWidth, int hitHeight, bool invert);
    void addKnob (int slot, const ParamRef& ref, int x, int y, int strip);
    void addFader (int slot, const ParamRef& ref, int x, int y, int travel); // (x, y): the cap's centre at the top
    void addSevenSeg (int slot, const ParamRef& ref, int x, int y, int digits);
    void addPicker (int slot, const ParamRef& ref, int x, int y, int strip);
    void addCustom (int slot, const juce::String& name, int x, int y, int width, int height); // top-left and size
    void addLink (int link, int toggleSlot, int onSlot, int offSlot);

    // Every control of the default layout, made with the makers above in the order its links
    // need; an editor that shows the default panel calls it from its buildLayout.
    void addDefaultLayout();

private:
    template <typename Control>
    void place (Control& control, const ParamRef& ref, juce::LookAndFeel& skin, juce::Rectangle<int> bounds);

    void paintErrorFace (juce::Graphics&);

    WidgetLookAndFeel widgetLookAndFeel;
    Widget7SegLookAndFeel sevenSegLookAndFeel;

    // Each attachment array follows its controls, so attachments go before their controls.
    std::vector<std::unique_ptr<Widget>> sliders;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<BtnWidget>> toggles;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> toggleAttachments;
    std::vector<std::unique_ptr<Widget7Seg>> sevenSegs;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sevenSegAttachments;
    std::vector<std::unique_ptr<WaveformWidget>> pickers;
    std::vector<std::unique_ptr<juce::ComboBoxParameterAttachment>> pickerAttachments;
    std::vector<ControlLink> links;
    std::vector<std::unique_ptr<juce::Component>> customs;
    juce::StringArray customNames;

    LayoutConfig config = layoutConfig;
    bool resourcesOk = false;
    juce::String errorText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutEditor)
};
} // namespace orv

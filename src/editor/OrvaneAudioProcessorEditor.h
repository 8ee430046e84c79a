#pragma once

#include "FxDisplayBinder.h"
#include "LayoutEditor.h"

class OrvaneAudioProcessor;
class PresetManagerWindow;
class RackBayComponent;
class SampleBrowserWidget;
class SequenceEditorWindow;

// The plug-in's editor: the default control layout over the shared skin, every control bound
// to its parameter by table index; the analyzer, voice, sequence and preset selectors, the
// input meter, light and band display; the preset and sequence windows. A 100 ms timer keeps
// the selector names, the dimming of the sequence controls and the rack strip in step with
// the processor, whatever changed it (a restore, a program change, another window). The
// effect rack strip lies over the lower band; the effect displays are made and bound through
// the editor's display binder.
//
// Message thread only. It reads the processor through its thread-safe getters and never
// waits on the audio thread; the loads it asks for take the processor's locks themselves.
class OrvaneAudioProcessorEditor : public orv::LayoutEditor,
                                   public juce::Timer
{
public:
    explicit OrvaneAudioProcessorEditor (OrvaneAudioProcessor&);
    ~OrvaneAudioProcessorEditor() override;

    // Sets the four selector texts from the processor's current names.
    void refreshHeader();

    // The selector arrows: the previous (-1) or next (+1) entry, wrapping; the first when the
    // current one is not listed. A voice steps among the current analyzer's voices only.
    void stepAnalyzer (int delta);
    void stepVoice (int delta);
    void stepSequence (int delta);
    void stepPreset (int delta);

    // The selector menus, built anew on every click and shown asynchronously at the selector.
    void showAnalyzerMenu();
    void showVoiceMenu();
    void showSequenceMenu();

    // The preset selector's menu of every preset (orv::showPresetMenu), with "Preset browser...".
    void showPresetMenu();

    // What the menus hold and what a chosen id does (0 or below: dismissed). Each handler
    // refreshes the header after any other id; an id out of range does nothing else.
    juce::PopupMenu buildAnalyzerMenu() const;
    juce::PopupMenu buildVoiceMenu() const;
    juce::PopupMenu buildSequenceMenu() const;
    void analyzerMenuChosen (int result);
    void voiceMenuChosen (int result);
    void sequenceMenuChosen (int result);

    static constexpr int rescanBanksId = 100000, openSequenceWindowId = 100001, noVoiceId = -1;

    // The preset browser and the sequence editor: each made on first use, then shown and
    // brought to the front; closing only hides them; they go with the editor.
    void openPresetManager();
    void openSequenceWindow();

    // Every 100 ms: the names, the dimming and the rack order.
    void timerCallback() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    SampleBrowserWidget* getAnalyzerSelect() const noexcept { return analyzerSelect; }
    SampleBrowserWidget* getVoiceSelect() const noexcept { return voiceSelect; }
    SampleBrowserWidget* getSequenceSelect() const noexcept { return sequenceSelect; }
    SampleBrowserWidget* getPresetSelect() const noexcept { return presetSelect; }
    juce::DocumentWindow* getPresetWindow() const noexcept;
    juce::DocumentWindow* getSequenceWindow() const noexcept;
    RackBayComponent* getRackStrip() const noexcept { return rackStrip.get(); }
    FxDisplayBinder& getFxDisplayBinder() noexcept { return fxDisplayBinder; }
    int getDimState() const noexcept { return dimState; }
    const juce::String& getCachedRackOrder() const noexcept { return cachedRackOrder; }

    static constexpr int timerIntervalMs = 100;
    static constexpr const char* versionLabel = "v0.1.0  |  Oct  8 2026";
    static inline const juce::Rectangle<int> versionLabelArea { 143, 35, 130, 11 };

protected:
    // The default layout's maker calls, in its order (which is the controls' front-to-back
    // order): toggles, knobs, pickers, each alternative knob with the links it completes,
    // faders, seven-segment displays, custom components.
    void buildLayout() override;

    // By table index through the processor's parameter cache; by ID as the base does.
    juce::RangedAudioParameter* findParameter (const ParamRef& ref) override;

    // The selectors, the meters, the band display, the "Edit" button and the effect displays.
    std::unique_ptr<juce::Component> createCustomComponent (const juce::String& name, int slot) override;

private:
    void showSelectorMenu (SampleBrowserWidget* selector, const juce::PopupMenu& menu,
                           void (OrvaneAudioProcessorEditor::*handler) (int));

    std::unique_ptr<SampleBrowserWidget> makeSelector (int nameWidth, int fontHeight, bool withPButton);

    juce::String currentPresetText() const;
    juce::String currentRackOrder() const;

    // Rebuilds the strip and remembers the order it was built from as the one the timer
    // compares against.
    void syncRackStrip();

    OrvaneAudioProcessor& orvaneProcessor;

    // Made before the layout, whose effect displays it binds; its attachments go after the
    // strip and before the displays (the base's custom slots).
    FxDisplayBinder fxDisplayBinder;

    // Children of the layout editor (its custom slots), which outlives none of them.
    SampleBrowserWidget* analyzerSelect = nullptr;
    SampleBrowserWidget* voiceSelect = nullptr;
    SampleBrowserWidget* sequenceSelect = nullptr;
    SampleBrowserWidget* presetSelect = nullptr;

    std::unique_ptr<PresetManagerWindow> presetWindow;
    juce::String cachedPresetText;
    std::unique_ptr<SequenceEditorWindow> sequenceWindow;
    juce::String cachedSequenceName;
    int dimState = -1; // -1 until the first tick, then 1 while the sequence controls are dimmed
    std::unique_ptr<RackBayComponent> rackStrip; // none when the skin failed to load
    juce::String cachedRackOrder;
    juce::String cachedAnalyzerName, cachedVoiceName;

    // A selector menu is on the screen. JUCE 7 keeps a menu open after its target component
    // has gone, so the editor takes it down when it closes.
    bool selectorMenuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessorEditor)
};

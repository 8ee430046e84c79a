// The editor's analyzer, voice, sequence and preset selectors: their texts, arrows and menus.

#include "OrvaneAudioProcessorEditor.h"

#include "HierarchicalMenu.h"
#include "SampleBrowserWidget.h"
#include "SelectorTexts.h"
#include "UiServices.h"
#include "browser/PresetMenu.h"
#include "processor/OrvaneAudioProcessor.h"

namespace
{
// The entry `delta` steps from `current` in a list of `count`, wrapping; the first when the
// current one is not listed.
int steppedIndex (int current, int delta, int count)
{
    // C++ % keeps the dividend's sign, so the sum is taken modulo twice: current 0, delta -1,
    // count 3 gives (-1 % 3 + 3) % 3 = 2, the last entry. A negative current (not listed) gives 0
    // whatever the delta. The count must be positive; every caller returns early on an empty list.
    return current < 0 ? 0 : ((current + delta) % count + count) % count;
}

void setShown (SampleBrowserWidget* selector, const juce::String& text)
{
    // The selector pointers start null, so each one is checked before its text is set.
    if (selector != nullptr)
        selector->setText (text);
}
} // namespace

void OrvaneAudioProcessorEditor::refreshHeader()
{
    // The voice text is built from the analyzer name as well as the voice name, so both are read
    // and cached before any text is set.
    cachedAnalyzerName = orvaneProcessor.getCurrentAnalyzerName();
    cachedVoiceName = orvaneProcessor.getCurrentVoiceName();
    setShown (analyzerSelect, orv::shownAnalyzerName (cachedAnalyzerName));

    cachedPresetText = currentPresetText();
    setShown (presetSelect, cachedPresetText);

    cachedSequenceName = orvaneProcessor.getCurrentSequenceName();
    setShown (sequenceSelect, orv::shownSequenceName (cachedSequenceName));

    setShown (voiceSelect, orv::shownVoiceName (cachedAnalyzerName, cachedVoiceName));
}

//==============================================================================
// Names are copied out of the libraries before a load: a load must not hold a reference into
// a list that a rescan may rebuild.

void OrvaneAudioProcessorEditor::stepAnalyzer (int delta)
{
    juce::String name;
    {
        const auto& library = orvaneProcessor.getVoiceLibrary();
        const auto count = (int) library.getAnalyzers().size();

        // With no analyzers there is nothing to step to, and steppedIndex needs a positive count.
        if (count <= 0)
            return;

        // For example, with four analyzers, the current one at index 3 and delta +1, the index
        // wraps to 0; if the current one is not found it is also 0.
        const auto index = steppedIndex (library.findAnalyzer (orvaneProcessor.getCurrentAnalyzerName()), delta, count);
        name = library.getAnalyzers()[(size_t) index].name;
    }

    orvaneProcessor.loadAnalyzer (name);
    refreshHeader();
}

void OrvaneAudioProcessorEditor::stepVoice (int delta)
{
    juce::String name;
    {
        const auto& library = orvaneProcessor.getVoiceLibrary();
        // The analyzer's voices come as indices into the full voice list; the step moves along
        // this shorter list, so a voice of another analyzer is never reached.
        const auto voices = library.getVoicesForAnalyzer (orvaneProcessor.getCurrentAnalyzerName());

        if (voices.isEmpty())
            return;

        // A current voice that is not among them gives an indexOf of -1, and so the analyzer's
        // first voice.
        const auto position = steppedIndex (voices.indexOf (library.findVoice (orvaneProcessor.getCurrentVoiceName())),
                                            delta, voices.size());
        // voices[position] maps the position back to the voice's index in the full list.
        name = library.getVoices()[(size_t) voices[position]].name;
    }

    orvaneProcessor.loadVoice (name);
    refreshHeader();
}

void OrvaneAudioProcessorEditor::stepSequence (int delta)
{
    juce::String name;
    {
        const auto& library = orvaneProcessor.getSequenceLibrary();
        const auto count = library.size();

        if (count <= 0)
            return;

        // Same wrapping as the analyzers, over the sequence library's entries in order.
        const auto index = steppedIndex (library.indexOf (orvaneProcessor.getCurrentSequenceName()), delta, count);
        name = library.getInfos()[(size_t) index].name;
    }

    orvaneProcessor.loadSequence (name);
    refreshHeader();
}

void OrvaneAudioProcessorEditor::stepPreset (int delta)
{
    // The processor steps the preset itself; only the texts are refreshed here.
    orvaneProcessor.stepPreset (delta);
    refreshHeader();
}

//==============================================================================
juce::PopupMenu OrvaneAudioProcessorEditor::buildAnalyzerMenu() const
{
    juce::StringArray names;
    juce::Array<int> ids;

    for (const auto& analyzer : orvaneProcessor.getVoiceLibrary().getAnalyzers())
    {
        names.add (analyzer.name);
        // Ids are 1-based positions, which leaves 0 for a dismissed menu; analyzerMenuChosen
        // subtracts 1 to index the same list again.
        ids.add (names.size());
    }

    juce::PopupMenu menu;
    orv::addHierarchicalItems (menu, names, ids, orvaneProcessor.getCurrentAnalyzerName());
    menu.addSeparator();
    menu.addItem (rescanBanksId, "Rescan banks");
    return menu;
}

juce::PopupMenu OrvaneAudioProcessorEditor::buildVoiceMenu() const
{
    const auto& library = orvaneProcessor.getVoiceLibrary();
    const auto analyzer = orvaneProcessor.getCurrentAnalyzerName();
    juce::StringArray names;
    juce::Array<int> ids;

    for (const auto index : library.getVoicesForAnalyzer (analyzer))
    {
        names.add (library.getVoices()[(size_t) index].name);
        // A voice's id is its index in the full voice list plus one, not its position among this
        // analyzer's voices: the voice at index 4 gets id 5, and voiceMenuChosen reads
        // getVoices()[4].
        ids.add (index + 1);
    }

    // The voices of an analyzer repeat its name: the menu leaves it out when the first does.
    const auto prefix = analyzer + "/";
    // Only the first name is checked: for analyzer "Pad" and first voice "Pad/Warm", "Pad/" is
    // passed as the part to leave out; otherwise an empty prefix is passed.
    const auto skipped = analyzer.isNotEmpty() && ! names.isEmpty() && names[0].startsWith (prefix) ? prefix : juce::String();

    juce::PopupMenu menu;
    orv::addHierarchicalItems (menu, names, ids, orvaneProcessor.getCurrentVoiceName(), skipped);

    // The placeholder is disabled and carries noVoiceId, -1, which voiceMenuChosen's check for 0
    // or below ignores in any case.
    if (menu.getNumItems() == 0)
        menu.addItem (noVoiceId, "(no voice built for this analyzer)", false);

    return menu;
}

juce::PopupMenu OrvaneAudioProcessorEditor::buildSequenceMenu() const
{
    juce::StringArray names;
    juce::Array<int> ids;

    for (const auto& info : orvaneProcessor.getSequenceLibrary().getInfos())
    {
        names.add (info.name);
        ids.add (names.size());
    }

    juce::PopupMenu menu;
    orv::addHierarchicalItems (menu, names, ids, orvaneProcessor.getCurrentSequenceName());
    menu.addSeparator();
    menu.addItem (openSequenceWindowId, "Open sequence window...");
    menu.addItem (rescanBanksId, "Rescan banks");
    return menu;
}

void OrvaneAudioProcessorEditor::analyzerMenuChosen (int result)
{
    // Zero (dismissed) and negative ids return without refreshing the header.
    if (result <= 0)
        return;

    if (result == rescanBanksId)
    {
        // A rescan may rebuild the lists that every menu is built from; the refresh below shows
        // the names as they now stand.
        orvaneProcessor.rescanLibraries();
    }
    else
    {
        // The list is read again when the choice arrives, because the menu is asynchronous and a
        // rescan may have changed it; an id past its current end loads nothing.
        const auto& analyzers = orvaneProcessor.getVoiceLibrary().getAnalyzers();

        if (result <= (int) analyzers.size())
        {
            const auto name = analyzers[(size_t) result - 1].name;
            orvaneProcessor.loadAnalyzer (name);
        }
    }

    refreshHeader();
}

void OrvaneAudioProcessorEditor::voiceMenuChosen (int result)
{
    if (result <= 0)
        return;

    const auto& voices = orvaneProcessor.getVoiceLibrary().getVoices();

    // The id is an index into the full voice list plus one, so it is checked against that list,
    // not the analyzer's voices.
    if (result <= (int) voices.size())
    {
        const auto name = voices[(size_t) result - 1].name;
        orvaneProcessor.loadVoice (name);
    }

    refreshHeader();
}

void OrvaneAudioProcessorEditor::sequenceMenuChosen (int result)
{
    if (result <= 0)
        return;

    if (result == rescanBanksId)
    {
        orvaneProcessor.rescanLibraries();
    }
    else if (result == openSequenceWindowId)
    {
        // Opening the window still falls through to the header refresh below.
        openSequenceWindow();
    }
    else
    {
        const auto& infos = orvaneProcessor.getSequenceLibrary().getInfos();

        if (result <= (int) infos.size())
        {
            const auto name = infos[(size_t) result - 1].name;
            orvaneProcessor.loadSequence (name);
        }
    }

    refreshHeader();
}

//==============================================================================
void OrvaneAudioProcessorEditor::showSelectorMenu (SampleBrowserWidget* selector, const juce::PopupMenu& menu,
                                                   void (OrvaneAudioProcessorEditor::*handler) (int))
{
    // The answer reaches the editor only while it exists.
    juce::Component::SafePointer<OrvaneAudioProcessorEditor> safeEditor (this);
    // Set before the menu is shown and cleared when its result arrives, but only while the editor
    // still exists.
    selectorMenuOpen = true;
    orv::uiServices().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (selector),
                                [safeEditor, handler] (int result)
                                {
                                    if (auto* editor = safeEditor.getComponent())
                                    {
                                        // The flag is cleared before the handler runs, so the
                                        // handler sees no menu open.
                                        editor->selectorMenuOpen = false;
                                        (editor->*handler) (result);
                                    }
                                });
}

void OrvaneAudioProcessorEditor::showAnalyzerMenu()
{
    showSelectorMenu (analyzerSelect, buildAnalyzerMenu(), &OrvaneAudioProcessorEditor::analyzerMenuChosen);
}

void OrvaneAudioProcessorEditor::showVoiceMenu()
{
    showSelectorMenu (voiceSelect, buildVoiceMenu(), &OrvaneAudioProcessorEditor::voiceMenuChosen);
}

void OrvaneAudioProcessorEditor::showSequenceMenu()
{
    showSelectorMenu (sequenceSelect, buildSequenceMenu(), &OrvaneAudioProcessorEditor::sequenceMenuChosen);
}

void OrvaneAudioProcessorEditor::showPresetMenu()
{
    // The preset menu takes the selector by reference, so there is no menu without one.
    if (presetSelect == nullptr)
        return;

    // The callbacks run only while the selector, one of this editor's children, exists.
    selectorMenuOpen = true;
    // The three callbacks open the preset browser, refresh the texts after a change, and clear the
    // open-menu flag.
    orv::showPresetMenu (
        orvaneProcessor, *presetSelect, [this] { openPresetManager(); }, [this] { refreshHeader(); },
        [this] { selectorMenuOpen = false; });
}

/*
 * Edits one sequence of the processor's library at a time: a sorted name list picks it, a view
 * plots and paints it, and rows of controls trim, loop, sync, record, import and save it. The edit
 * is a copy in editedSequence. selectedName, isImported, isDirty and enginePlaysEdit say where it
 * came from, whether it differs from what is saved, and whether the processor plays it. Edits
 * reach the processor only while processorPlaysEdit finds it still playing this edit. A 50 ms
 * timer moves the playhead, reports progress and saves a finished take; dialogs and the import
 * thread call back through SafePointers.
 */
#include "SequenceEditorComponent.h"

#include "SequenceEdits.h"
#include "SequenceEditorColours.h"
#include "SequenceEditorLayout.h"
#include "SequenceImportJob.h"
#include "editor/UiServices.h"
#include "engine/ModulatorAnalyzer.h"
#include "processor/BackgroundWorkers.h"
#include "processor/OrvaneAudioProcessor.h"

#include <array>
#include <cmath>
#include <utility>

namespace colours = SequenceEditorColours;
using SequenceEdits::formatSeconds;

namespace
{
// The part of a sequence name after its last "/" (the whole name without one).
juce::String lastPart (const juce::String& name)
{
    return name.containsChar ('/') ? name.fromLastOccurrenceOf ("/", false, false) : name;
}

// The list rows and the step menu's item ids both index this order; sort (true) ignores case.
juce::StringArray sortedLibraryNames (OrvaneAudioProcessor& processor)
{
    juce::StringArray names;

    for (const auto& info : processor.getSequenceLibrary().getInfos())
        names.add (info.name);

    names.sort (true);
    return names;
}

void styleSideLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    label.setJustificationType (juce::Justification::centredRight);
}

// The JUCE radio group id the three loop buttons share, so turning one on turns the others off.
constexpr int loopRadioGroup = 3101;
// The timer stops a recording once its length reaches this; as it checks once per tick, a take can
// run up to a tick longer.
constexpr double recordingLimitSeconds = 59.95;
} // namespace

SequenceEditorComponent::SequenceEditorComponent (OrvaneAudioProcessor& p) : processor (p)
{
    setLookAndFeel (&lookAndFeel);
    view.setSequence (nullptr);

    // Every control, in front-to-back order of the layout.
    addAndMakeVisible (listBox);
    listBox.setColour (juce::ListBox::backgroundColourId, colours::strip);
    listBox.setRowHeight (18);

    addAndMakeVisible (view);
    addAndMakeVisible (infoLabel);
    infoLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    infoLabel.setMinimumHorizontalScale (1.0f);

    for (auto* b : { &waterfallButton, &brushButton, &zoomOutButton, &zoomInButton, &fitButton, &zoomTrimButton,
                     &loopOffButton, &loopOnButton, &pingPongButton })
        addAndMakeVisible (b);

    styleSideLabel (loopLabel, "Loop");
    styleSideLabel (lengthLabel, "Length");
    styleSideLabel (triggerLabel, "Trigger");

    for (auto* c : std::initializer_list<juce::Component*> { &loopLabel, &lengthLabel, &triggerLabel, &triggerBox,
                                                              &lengthBox, &measureBox })
        addAndMakeVisible (c);

    for (auto* b : { &playButton, &recordButton, &importButton, &duplicateButton, &renameButton, &deleteButton,
                     &reverseButton, &normaliseButton, &cropButton, &saveButton, &saveClipButton })
        addAndMakeVisible (b);

    addAndMakeVisible (statusLabel);
    statusLabel.setColour (juce::Label::textColourId, colours::teal);

    addAndMakeVisible (freezeButton);
    addAndMakeVisible (snapshotButton);
    addAndMakeVisible (stepStrip);
    addAndMakeVisible (stepCountBox);
    addAndMakeVisible (stepRateBox);
    addAndMakeVisible (buildButton);
    addAndMakeVisible (stepsLabel);
    stepsLabel.setText ("Steps", juce::dontSendNotification);
    stepsLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    stepsLabel.setJustificationType (juce::Justification::centredRight);

    // Tests and the desktop smoke test find controls by their text.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setComponentID (button->getButtonText());

    // Combo boxes and labels have no button text, so they get fixed ids by hand.
    triggerBox.setComponentID ("trigger");
    lengthBox.setComponentID ("length");
    measureBox.setComponentID ("measure");
    stepCountBox.setComponentID ("stepCount");
    stepRateBox.setComponentID ("stepRate");
    infoLabel.setComponentID ("info");
    statusLabel.setComponentID ("status");

    // The view's edits.
    view.onEdited = [this]
    {
        // Marks the edit unsaved so that Save becomes Save* at once.
        isDirty = true;
        updateButtons();

        // Painted levels go as every other edit does: while the processor plays this
        // editor's sequence (its copy, or the same library sequence by name), the whole copy.
        if (processorPlaysEdit())
            handOver (false);
    };
    // Markers go through applySequenceToEngine (false): a copy the processor already plays gets
    // only its play settings, a library sequence played by name the whole copy.
    view.onMarkersChanged = [this] { applySequenceToEngine (false); };

    // Actions.
    playButton.onClick = [this] { playSequence(); };
    recordButton.onClick = [this] { toggleRecording(); };
    snapshotButton.onClick = [this] { takeSnapshot(); };
    importButton.onClick = [this] { chooseAudioFile(); };
    duplicateButton.onClick = [this] { duplicateSequence(); };
    renameButton.onClick = [this] { showRenameDialog(); };
    deleteButton.onClick = [this] { deleteSequence(); };
    reverseButton.onClick = [this] { reverseSequence(); };
    normaliseButton.onClick = [this] { normaliseSequence(); };
    cropButton.onClick = [this] { cropToTrim(); };
    saveButton.onClick = [this] { saveSequence(); };
    saveClipButton.onClick = [this] { showSaveClipDialog(); };
    waterfallButton.onClick = [this] { toggleWaterfall(); };
    // With clicking toggling the state, the button has already flipped when onClick runs, so the
    // view follows the new state.
    brushButton.onClick = [this] { view.brushMode = brushButton.getToggleState(); };
    fitButton.onClick = [this] { view.zoomToFit(); };
    zoomInButton.onClick = [this] { zoomIn(); };
    zoomOutButton.onClick = [this] { zoomOut(); };
    zoomTrimButton.onClick = [this] { zoomToTrim(); };
    buildButton.onClick = [this] { buildStepSequence(); };
    lengthBox.onChange = [this] { setSyncBeats(); };
    measureBox.onChange = [this] { setMeasure(); };
    // Item ids are the step counts themselves (4, 8, 12, 16); jmax keeps at least one step when
    // nothing is selected and the id reads 0.
    stepCountBox.onChange = [this] { stepStrip.setStepCount (juce::jmax (1, stepCountBox.getSelectedId())); };
    stepStrip.onStepClicked = [this] (int step) { showStepMenu (step); };

    // Counts 0, 1, 2 for off, loop and ping-pong, the loopMode values updateButtons reads; each
    // lambda keeps its own copy.
    int mode = 0;

    for (auto* b : { &loopOffButton, &loopOnButton, &pingPongButton })
    {
        b->setRadioGroupId (loopRadioGroup, juce::dontSendNotification);
        b->setClickingTogglesState (true);
        b->setColour (juce::TextButton::buttonOnColourId, colours::active);
        b->onClick = [this, b, mode]
        {
            // Acts only for the button that is now on; clicking the one already on reaches
            // setLoopMode, which ignores an unchanged mode.
            if (b->getToggleState())
                setLoopMode (mode);
        };
        ++mode;
    }

    brushButton.setClickingTogglesState (true);
    brushButton.setColour (juce::TextButton::buttonOnColourId, colours::active);
    freezeButton.setClickingTogglesState (true);
    freezeButton.setColour (juce::TextButton::buttonOnColourId, colours::active);

    brushButton.setTooltip ("Paint level onto the spectrogram: left raises, right (or Alt) lowers");
    zoomInButton.setTooltip ("Zoom in (or the mouse wheel over the plot)");
    zoomOutButton.setTooltip ("Zoom out, as far as Fit");
    triggerBox.setTooltip ("What restarts the sequence: nothing (Free, which can follow the host), the first key after "
                           "all were up (Note), or every note (Retrigger)");
    lengthBox.setTooltip ("How long the region chosen beside it lasts at the host's tempo. Free plays the sequence at its "
                          "recorded speed. With Sync on it also locks to the host's beat position.");
    measureBox.setTooltip ("What the Length measures: the trimmed clip, the loop, or the whole sequence. Measure the loop "
                           "to keep it on the beat however the clip is trimmed; with Sync on, a measured loop locks to "
                           "the host's bar.");
    importButton.setTooltip ("Analyse a WAV, MP3, FLAC, AIFF or Ogg file into a sequence");
    saveClipButton.setTooltip ("Save only the trimmed frames as a new sequence");
    cropButton.setTooltip ("Discard the frames outside the trim region");
    freezeButton.setTooltip ("Hold the analyzer's bands where they are (the Freeze parameter)");
    snapshotButton.setTooltip ("Save what Freeze holds (or the last 50 ms) as a one-frame sequence under Snapshots/");

    // Items first: the trigger's attachment maps item index / (items - 1) onto the parameter.
    triggerBox.addItemList ({ "Free", "Note", "Retrigger" }, 1);
    lengthBox.addItemList ({ "Free", "1 beat", "2 beats", "1 bar", "2 bars", "4 bars", "8 bars" }, 1);
    // The ids, not the list order, go to SequenceEdits' measure mapping: Loop is shown between
    // Clip and Whole but keeps id 3.
    measureBox.addItem ("Clip", 1);
    measureBox.addItem ("Loop", 3);
    measureBox.addItem ("Whole", 2);

    for (int steps : { 4, 8, 12, 16 })
        stepCountBox.addItem (juce::String (steps) + " steps", steps);

    stepCountBox.setSelectedId (16, juce::dontSendNotification);
    // Each id is how many of its notes fill a quarter note (1/16 gives 4); buildStepSequence
    // passes the id as it is.
    stepRateBox.addItem ("1/4", 1);
    stepRateBox.addItem ("1/8", 2);
    stepRateBox.addItem ("1/16", 4);
    stepRateBox.addItem ("1/32", 8);
    stepRateBox.setSelectedId (4, juce::dontSendNotification);

    auto& parameters = processor.getValueTreeState();

    // Attached only when the value tree state has the parameter; otherwise the box and button stay
    // unattached.
    if (auto* trigger = parameters.getParameter ("SeqTrigger"))
        triggerAttachment = std::make_unique<orv::ComboBoxAttachment> (*trigger, triggerBox);

    if (auto* freeze = parameters.getParameter ("VocFreeze"))
        freezeAttachment = std::make_unique<orv::ButtonAttachment> (*freeze, freezeButton);

    // The list is filled first so that selecting the processor's current sequence can highlight
    // its row.
    refreshLibraryList();
    selectSequenceByName (processor.getCurrentSequenceName());
    startTimer (50);
}

SequenceEditorComponent::~SequenceEditorComponent()
{
    // Stopped first so no tick runs on a component being torn down.
    stopTimer();

    // A running import ends on its own without posting; its thread keeps the job alive.
    if (importJob != nullptr)
        importJob->cancelled.store (true);

    // The view holds a pointer to editedSequence, and the look-and-feel member must not be in use
    // when it is destroyed after this body.
    view.setSequence (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void SequenceEditorComponent::refreshLibraryList()
{
    sequenceNames = sortedLibraryNames (processor);
    {
        // A shorter list may move the selection; that is no choice of the user's.
        const juce::ScopedValueSetter<bool> quiet (changingListSelection, true);
        listBox.updateContent();
    }
    // Run after updateContent, since the edited name's row may have moved in the new list.
    syncListHighlight();
    listBox.repaint();
}

void SequenceEditorComponent::syncListHighlight()
{
    // The highlight shows the edited sequence's row, or none: a highlight left on a row whose
    // name changed under it could not be clicked (a click on the selected row does nothing).
    const juce::ScopedValueSetter<bool> quiet (changingListSelection, true);
    // An imported or recorded copy has no row, so none is highlighted; a name no longer in the
    // list gives -1 too.
    const int row = selectedName.isEmpty() || isImported ? -1 : sequenceNames.indexOf (selectedName);

    if (row < 0)
        listBox.deselectAllRows();
    else if (listBox.getSelectedRow() != row || listBox.getNumSelectedRows() != 1)
        listBox.selectRow (row, true, true);
}

void SequenceEditorComponent::selectSequenceByName (const juce::String& nameToSelect)
{
    const auto name = nameToSelect; // the caller's text may live in what is replaced below
    // Every import and hand-over mark is reset: a sequence read from the library is no copy the
    // processor was handed.
    selectedName = name;
    isImported = false;
    importedName.clear();
    unsavedSuffix.clear();
    enginePlaysEdit = false;

    // Cleared first so that an unknown name or a failed read shows as unreadable rather than as
    // the previous edit.
    editedSequence = Sequence();
    auto& library = processor.getSequenceLibrary();
    const int index = library.indexOf (name);

    if (index >= 0)
        library.readSequence (index, editedSequence); // a failed read leaves it invalid

    showEditedSequence();
    // showEditedSequence updated the buttons under the old flag, so they are updated again once
    // the fresh read counts as saved.
    isDirty = false;
    updateButtons();
    syncListHighlight();
}

void SequenceEditorComponent::showEditedSequence()
{
    const bool valid = isEditValid();
    view.setSequence (valid ? &editedSequence : nullptr);

    // Only a non-zero mode replaces the view's lastLoopMode; a sequence that plays once leaves the
    // one it had.
    if (valid && editedSequence.loopMode != 0)
        view.lastLoopMode = editedSequence.loopMode;

    // Set without notification so that showing a sequence runs neither setMeasure nor setSyncBeats
    // and marks nothing dirty.
    measureBox.setSelectedId (SequenceEdits::measureIdForFlags (editedSequence.flags), juce::dontSendNotification);

    const int lengthId = SequenceEdits::lengthIdForBeats (editedSequence.beats);
    // A beat count with no item in the box gives id 0, which clears the box's selection.
    lengthBox.setSelectedId (lengthBox.indexOfItemId (lengthId) >= 0 ? lengthId : 0, juce::dontSendNotification);

    updateSequenceStatus();
    updateButtons();
}

void SequenceEditorComponent::updateSequenceStatus()
{
    const auto& s = editedSequence;

    if (! s.isValid())
    {
        infoLabel.setText (selectedName.isNotEmpty() ? selectedName + "   (unreadable)" : juce::String(),
                           juce::dontSendNotification);
        return;
    }

    // framePeriod is in milliseconds, so g is seconds per frame: 250 frames at 10 ms give 2.5 s.
    const double g = s.framePeriod / 1000.0;
    auto text = (isImported ? importedName + unsavedSuffix : selectedName) + "   " + formatSeconds (s.frames * g) + ", "
                + juce::String (SequenceEdits::framesPerSecond (s.framePeriod)) + " frames/s";

    if (s.isStepped())
        text << ", stepped";

    text << "   |   trim " << formatSeconds (s.trimStart * g) << " - " << formatSeconds (s.trimEnd * g);

    // Reads the boxes' texts, so showEditedSequence sets them before calling here: Loop and 1 bar
    // read "loop = 1 bar at the host tempo".
    if (s.beats > 0.0f)
        text << "   |   " << measureBox.getText().toLowerCase() << " = " << lengthBox.getText() << " at the host tempo";

    // Modes 1 and 2 show their loop region; any other mode is reported as playing once.
    if (s.loopMode == 1 || s.loopMode == 2)
        text << "   |   " << (s.loopMode == 1 ? "loop " : "ping-pong ") << formatSeconds (s.loopStart * g) << " - "
             << formatSeconds (s.loopEnd * g);
    else
        text << "   |   plays once (loops whole with the Free trigger)";

    infoLabel.setText (text, juce::dontSendNotification);
}

void SequenceEditorComponent::updateButtons()
{
    auto& library = processor.getSequenceLibrary();
    const auto* info = library.getInfo (library.indexOf (selectedName));
    // A name without library info counts as not found; user means a non-factory library sequence
    // that is edited as itself, not as an import.
    const bool found = info != nullptr && selectedName.isNotEmpty();
    const bool user = found && ! isImported && ! info->factory;
    const bool valid = isEditValid();
    const auto& s = editedSequence;

    renameButton.setEnabled (user);
    deleteButton.setEnabled (user);
    // Factory sequences can be duplicated but not renamed, deleted or saved over.
    duplicateButton.setEnabled (found && ! isImported);
    saveButton.setEnabled (user && isDirty);
    saveButton.setButtonText (user && isDirty ? "Save*" : "Save");
    saveClipButton.setEnabled (valid);
    // Crop only when the trim leaves frames out: 100 frames trimmed 0 to 100 disable it, 2 to 100
    // enable it.
    cropButton.setEnabled (valid && (s.trimStart >= 1 || s.trimEnd < s.frames));

    for (auto* b : { &reverseButton, &normaliseButton, &playButton, &fitButton, &zoomTrimButton, &zoomInButton,
                     &zoomOutButton, &loopOffButton, &loopOnButton, &pingPongButton })
        b->setEnabled (valid);

    // The brush paints the spectrogram, so it is off in the waterfall view.
    brushButton.setEnabled (valid && ! view.isWaterfall);
    lengthBox.setEnabled (valid);
    // The measure only matters while a length is synced, beats above 0.
    measureBox.setEnabled (valid && s.beats > 0.0f);

    if (valid)
    {
        // Any mode other than 0 or 1 lights ping-pong; the radio group turns the other two off.
        auto* current = s.loopMode == 0 ? &loopOffButton : (s.loopMode == 1 ? &loopOnButton : &pingPongButton);
        current->setToggleState (true, juce::dontSendNotification);
    }

    updateRecordButton();
    // One import at a time.
    importButton.setEnabled (importJob == nullptr);
}

void SequenceEditorComponent::updateRecordButton()
{
    const bool recording = processor.getAnalyzer().isRecording();
    const juce::String text (recording ? "Stop" : "Record");

    // Only a change of state touches the button, so the timer's call each tick does not repaint
    // it.
    if (recordButton.getButtonText() != text)
    {
        recordButton.setButtonText (text);

        if (recording)
            recordButton.setColour (juce::TextButton::buttonColourId, colours::recording);
        else
            recordButton.removeColour (juce::TextButton::buttonColourId);

        recordButton.repaint();
    }
}

void SequenceEditorComponent::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
bool SequenceEditorComponent::processorPlaysEdit()
{
    // A copy handed over plays until anything else replaces it: a library sequence loaded
    // here, from the main editor's selector, by a preset, a program change or a state restore.
    // From then on the copy is no longer played, and only the same library sequence by name
    // is, while the processor plays no edited copy.
    const auto played = processor.getPlayedSequence();
    // Kept for handOver, which passes the change this call saw.
    seenChange = played.change;

    // The copy is still played only while the processor's change is the one it returned at the
    // hand-over.
    if (enginePlaysEdit && played.change == handedOverAt)
        return true;

    enginePlaysEdit = false;
    // Otherwise the edit is played only when the processor plays the library sequence of this
    // name, plays no edited copy, and the edit is no import.
    return ! played.edited && ! isImported && selectedName == played.name;
}

void SequenceEditorComponent::handOver (bool playSettingsOnly)
{
    // Refused when a load came between what processorPlaysEdit saw and now: the copy then
    // stays unplayed, as after any load.
    enginePlaysEdit = processor.handOverSequence (editedSequence, playSettingsOnly, seenChange, handedOverAt);
}

// Marks and shows the edit first, so the buttons and info line change even when the processor
// plays something else.
void SequenceEditorComponent::applySequenceToEngine (bool force)
{
    isDirty = true;
    updateButtons();
    updateSequenceStatus();

    // enginePlaysEdit is read after processorPlaysEdit refreshed it: a copy already played gets
    // only its play settings unless force asks for the whole copy, as edits that change frames do;
    // a library sequence played by name is replaced by the whole copy.
    if (processorPlaysEdit())
        handOver (enginePlaysEdit && ! force);
}

void SequenceEditorComponent::timerCallback()
{
    auto& analyzer = processor.getAnalyzer();

    // The playhead shows where edits would go: none once the processor plays another sequence.
    const bool played = processorPlaysEdit();
    // -1 hides the playhead; it shows only while the processor plays this edit and the vocoder's
    // source is the sequence.
    const float position = played && analyzer.isSequenceSourceActive() ? analyzer.getPlayFraction() : -1.0f;

    // Repainted only when the position moved, not every tick.
    if (position != view.playhead)
    {
        view.playhead = position;
        view.repaint();
    }

    // progress runs from 0 to 1: 0.374 shows "importing... 37%".
    if (importJob != nullptr)
        setStatus ("importing... " + juce::String (juce::roundToInt (importJob->progress.load() * 100.0f)) + "%");

    if (analyzer.isRecording())
    {
        recordingShown = true;
        // Frames times seconds per hop: 400 frames at a 0.01 s hop read 4.0 s.
        const double seconds = analyzer.getFramesRecorded() * analyzer.getPublishedHopSeconds();
        setStatus ("recording from the live input... " + juce::String (seconds, 1) + " s");

        if (seconds >= recordingLimitSeconds)
            stopRecording();
    }
    else if (analyzer.getFramesRecorded() > 0 || recordingShown)
    {
        // A full recorder stops itself, and so does one the host prepares at another rate,
        // keeping their frames, possibly between two ticks (or while no editor was open): save
        // them as Stop would. One that ended before its first hop says so.
        stopRecording();
    }

    // Every tick, since the recorder can stop itself without a click here.
    updateRecordButton();
}

//==============================================================================
int SequenceEditorComponent::getNumRows()
{
    return sequenceNames.size();
}

bool SequenceEditorComponent::isUserSequence (const juce::String& name) const
{
    const auto& library = processor.getSequenceLibrary();
    const auto* info = library.getInfo (library.indexOf (name));
    // A name without library info counts as no user sequence.
    return info != nullptr && ! info->factory;
}

juce::String SequenceEditorComponent::getRowText (int row) const
{
    if (row < 0 || row >= sequenceNames.size())
        return {};

    const auto& name = sequenceNames[row];
    // User sequences are marked "* ", others padded with two spaces so the names line up.
    return (isUserSequence (name) ? "* " : "  ") + name;
}

void SequenceEditorComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= sequenceNames.size())
        return;

    if (selected)
        g.fillAll (colours::active);

    const auto& name = sequenceNames[row];

    // Teal marks the processor's current sequence, whatever row is selected.
    if (name == processor.getCurrentSequenceName())
        g.setColour (colours::teal);
    else
        g.setColour (juce::Colours::white.withAlpha (isUserSequence (name) ? 0.95f : 0.75f));

    g.setFont (juce::Font (13.0f));
    g.drawText (getRowText (row), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

void SequenceEditorComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row < 0 || row >= sequenceNames.size())
        return;

    // The processor loads the library sequence, which replaces any copy handed over from here.
    processor.loadSequence (sequenceNames[row]);
    enginePlaysEdit = false;
    listBox.repaint();
}

void SequenceEditorComponent::selectedRowsChanged (int lastRowSelected)
{
    // Set while this editor moves the selection itself, so only the user's clicks load a sequence.
    if (changingListSelection)
        return;

    if (lastRowSelected >= 0 && lastRowSelected < sequenceNames.size())
        selectSequenceByName (sequenceNames[lastRowSelected]);
}

//==============================================================================
void SequenceEditorComponent::playSequence()
{
    if (! isEditValid())
        return;

    // An import, an unsaved edit or a take has no library version to load, so the copy itself is
    // handed over; a returned change of 0 counts as not played.
    if (isImported || isDirty || selectedName.isEmpty())
    {
        handedOverAt = processor.setSequence (editedSequence);
        enginePlaysEdit = handedOverAt != 0;
    }
    else
    {
        // A saved library sequence is loaded by name, so later edits reach it through
        // processorPlaysEdit's name match.
        processor.loadSequence (selectedName);
        enginePlaysEdit = false;
    }

    if (! processor.getAnalyzer().isSequenceSourceActive())
        setStatus ("set the vocoder's Source to Seq to hear it");

    listBox.repaint();
}

void SequenceEditorComponent::toggleRecording()
{
    auto& analyzer = processor.getAnalyzer();

    // A recorder that filled itself holds a take: Record saves it first rather than throw
    // it away with a new recording.
    if (analyzer.isRecording() || analyzer.getFramesRecorded() > 0)
    {
        stopRecording();
    }
    else
    {
        processor.startRecording();
        // Taken from whether recording really started, so a failed start does not make the timer
        // call stopRecording later.
        recordingShown = analyzer.isRecording();
        setStatus ("recording from the live input...");
    }

    updateButtons();
}

void SequenceEditorComponent::stopRecording()
{
    // Cleared before saving; the timer calls here again only while it sees recorded frames.
    recordingShown = false;
    juce::String error;
    const auto name = processor.saveRecording (error);

    if (name.isNotEmpty())
    {
        setStatus ("saved " + name);
        refreshLibraryList();
        // The saved take becomes the edited sequence, selected in the list.
        selectSequenceByName (name);
    }
    else
    {
        setStatus ("not saved: " + error);

        // Only an empty take is dropped; any other failure leaves a take worth showing.
        if (error != "nothing was recorded")
            showUnsavedTake();
    }

    updateButtons();
}

void SequenceEditorComponent::showUnsavedTake()
{
    // The processor plays a take it could not save; show it as an unsaved copy, so that it can
    // still be saved as a clip.
    auto take = processor.copyEditedSequence (&handedOverAt);

    if (! take.isValid())
        return;

    // Deselected quietly, since a reaction to the change would load a library sequence over the
    // take.
    const juce::ScopedValueSetter<bool> quiet (changingListSelection, true);
    listBox.deselectAllRows();
    selectedName.clear();
    // Marked as imported so it has no row and cannot be saved in place, only as a clip.
    isImported = true;
    importedName = "Recorded/Take";
    unsavedSuffix = "  (recorded, unsaved)";
    editedSequence = std::move (take);
    // The processor plays this take, so edits go to it.
    enginePlaysEdit = true;
    showEditedSequence();
    // Set after showEditedSequence, and the buttons updated again, so the take reads as unsaved.
    isDirty = true;
    updateButtons();
}

void SequenceEditorComponent::takeSnapshot()
{
    juce::String error;
    const auto name = processor.saveSnapshot (error);

    if (name.isNotEmpty())
    {
        // Refreshed so the new snapshot shows in the list; the step menu reads the library each
        // time it opens.
        refreshLibraryList();
        setStatus ("saved " + name + " -- pick it in a step");
    }
    else
    {
        setStatus ("snapshot not saved: " + error);
    }
}

void SequenceEditorComponent::setSyncBeats()
{
    if (! isEditValid())
        return;

    // beats above 0 syncs the length, and only then is the measure box enabled.
    editedSequence.beats = SequenceEdits::beatsForLengthId (lengthBox.getSelectedId());
    measureBox.setEnabled (editedSequence.beats > 0.0f);
    view.repaint();
    applySequenceToEngine (false);
}

void SequenceEditorComponent::setMeasure()
{
    if (! isEditValid())
        return;

    editedSequence.flags = SequenceEdits::flagsWithMeasureId (editedSequence.flags, measureBox.getSelectedId());
    view.repaint();
    applySequenceToEngine (false);
}

void SequenceEditorComponent::setLoopMode (int mode)
{
    // An unchanged mode returns early, so clicking the button already on does not mark the edit
    // dirty.
    if (! isEditValid() || mode == editedSequence.loopMode)
        return;

    if (mode != 0)
        view.lastLoopMode = mode;

    editedSequence.loopMode = mode;
    view.repaint();
    applySequenceToEngine (false);
}

void SequenceEditorComponent::toggleWaterfall()
{
    view.isWaterfall = ! view.isWaterfall;
    view.rebuildImage();
    view.repaint();
    // The button names the view a click switches to.
    waterfallButton.setButtonText (view.isWaterfall ? "Spectrogram" : "Waterfall");
    // Updated because the brush is off in the waterfall.
    updateButtons();
}

void SequenceEditorComponent::zoomIn()
{
    const double width = view.getVisibleEnd() - view.getVisibleStart();
    const double centre = view.getVisibleStart() + width * 0.5;
    // Halves the visible width around its centre: 100 to 300 becomes 150 to 250.
    view.setVisibleRange (centre - width / 4.0, centre + width / 4.0);
}

void SequenceEditorComponent::zoomOut()
{
    const double width = view.getVisibleEnd() - view.getVisibleStart();
    const double centre = view.getVisibleStart() + width * 0.5;
    // Doubles it around the centre: 100 to 300 becomes 0 to 400.
    view.setVisibleRange (centre - width, centre + width);
}

void SequenceEditorComponent::zoomToTrim()
{
    if (! isEditValid())
        return;

    // 3% of the trim's length each side: a trim of 100 to 300 shows 94 to 306.
    const double margin = (editedSequence.trimEnd - editedSequence.trimStart) * 0.03;
    view.setVisibleRange (editedSequence.trimStart - margin, editedSequence.trimEnd + margin);
}

//==============================================================================
void SequenceEditorComponent::saveSequence()
{
    // A copy, because selectSequenceByName below replaces selectedName.
    const auto name = selectedName;
    auto& library = processor.getSequenceLibrary();
    const auto* info = library.getInfo (library.indexOf (name));

    // The same tests that enable Save, checked again at the click.
    if (info == nullptr || info->factory || isImported || ! isDirty || name.isEmpty())
        return;

    editedSequence.normalise();
    juce::String error;

    // One rewrite under the same name: never a delete and a new save.
    if (processor.editSequenceInPlace (name, editedSequence, error))
    {
        refreshLibraryList();
        // Read back from the library, so the editor shows what was written and counts as saved.
        selectSequenceByName (name);
        setStatus ("saved " + name);
    }
    else
    {
        setStatus (error);
    }
}

void SequenceEditorComponent::showSaveClipDialog()
{
    if (! isEditValid())
        return;

    // The clip and its source are what the user saw when asking: an import or a recording
    // that arrives while the dialog is open does not slip in under the name typed.
    const auto source = sourceName();
    // A shared copy taken now, so the callback saves the frames seen when asking, however the edit
    // changes meanwhile.
    const auto clip = std::make_shared<Sequence> (editedSequence);

    orv::UiServices::TextPrompt prompt;
    prompt.title = "Save clip";
    prompt.message = "Saves the trimmed frames as a new sequence.\nName ('/' makes a folder):";
    // "Drums/Kick" offers "Clips/Kick".
    prompt.initialText = "Clips/" + lastPart (source);
    prompt.okText = "Save";
    prompt.cancelText = "Cancel";
    prompt.okOnReturn = prompt.cancelOnEscape = true;

    // The prompt may answer after this editor is closed; the SafePointer is then null and nothing
    // happens.
    juce::Component::SafePointer<SequenceEditorComponent> safe (this);
    orv::uiServices().showTextPrompt (prompt, [safe, clip, source] (bool ok, const juce::String& text)
                                      {
                                          if (ok && safe != nullptr)
                                              safe->saveClipDialogFinished (text, *clip, source);
                                      });
}

void SequenceEditorComponent::saveClipDialogFinished (const juce::String& text, const Sequence& clipToSave,
                                                      const juce::String& source)
{
    // A name of spaces only counts as a cancel.
    auto name = text.trim();

    if (name.isEmpty())
        return;

    // Cropped on a copy: the edit itself keeps its frames and trim.
    auto clip = clipToSave;
    clip.cropToTrim();
    juce::String error;

    if (processor.saveUserSequence (name, "Clipped from " + source + ".", clip, error))
    {
        refreshLibraryList();
        selectSequenceByName (name);
        // The status gives the clip's length after cropping.
        setStatus ("saved " + name + " (" + formatSeconds (clip.frames * (double) clip.framePeriod / 1000.0) + ")");
    }
    else
    {
        setStatus (error);
    }
}

void SequenceEditorComponent::showRenameDialog()
{
    auto& library = processor.getSequenceLibrary();
    const auto* info = library.getInfo (library.indexOf (selectedName));

    if (info == nullptr || info->factory || isImported || selectedName.isEmpty())
        return;

    orv::UiServices::TextPrompt prompt;
    prompt.title = "Rename sequence";
    prompt.message = "New name ('/' makes a folder):";
    prompt.initialText = selectedName;
    prompt.okText = "Rename";
    prompt.cancelText = "Cancel";
    prompt.okOnReturn = prompt.cancelOnEscape = true;

    juce::Component::SafePointer<SequenceEditorComponent> safe (this);
    // The name at the time of asking is renamed, even if the selection changes while the prompt is
    // open.
    const auto oldName = selectedName;
    orv::uiServices().showTextPrompt (prompt, [safe, oldName] (bool ok, const juce::String& text)
                                      {
                                          if (ok && safe != nullptr)
                                              safe->renameDialogFinished (oldName, text);
                                      });
}

void SequenceEditorComponent::renameDialogFinished (const juce::String& oldName, const juce::String& text)
{
    auto name = text.trim();

    if (name.isEmpty())
        return;

    juce::String error;

    if (processor.renameSequence (oldName, name, error))
    {
        refreshLibraryList();
        selectSequenceByName (name);
        setStatus ("renamed to " + name);
    }
    else if (error.isNotEmpty())
    {
        setStatus (error);
    }
}

void SequenceEditorComponent::deleteSequence()
{
    const auto name = selectedName;
    auto& library = processor.getSequenceLibrary();
    const auto* info = library.getInfo (library.indexOf (name));

    if (info == nullptr || info->factory || isImported || name.isEmpty())
        return;

    juce::String error;

    if (processor.deleteSequence (name, error))
    {
        refreshLibraryList();
        // The deleted name is gone from the list, so the editor falls back to the processor's
        // current sequence.
        selectSequenceByName (processor.getCurrentSequenceName());
        setStatus ("deleted " + name);
    }
    else
    {
        setStatus (error);
    }
}

void SequenceEditorComponent::duplicateSequence()
{
    if (selectedName.isEmpty() || isImported)
        return;

    const auto source = selectedName;
    // "Drums/Kick" duplicates as "User/Kick".
    auto name = "User/" + lastPart (source);
    juce::String error;

    if (processor.duplicateSequence (source, name, error))
    {
        refreshLibraryList();
        selectSequenceByName (name);
        setStatus ("duplicated to " + name);
    }
    else
    {
        setStatus (error);
    }
}

void SequenceEditorComponent::reverseSequence()
{
    if (! isEditValid())
        return;

    SequenceEdits::reverse (editedSequence);
    // Reversing moves the levels, so the view refits and redraws them, and force hands the whole
    // copy over.
    view.refitLevels = true;
    view.rebuildImage();
    view.repaint();
    applySequenceToEngine (true);
}

void SequenceEditorComponent::normaliseSequence()
{
    // normaliseLevel returning false leaves the edit as it was and not marked dirty.
    if (! isEditValid() || ! SequenceEdits::normaliseLevel (editedSequence))
        return;

    view.refitLevels = true;
    view.rebuildImage();
    view.repaint();
    applySequenceToEngine (true);
}

void SequenceEditorComponent::cropToTrim()
{
    if (! isEditValid())
        return;

    editedSequence.cropToTrim();
    // Set again since the frame count changed under the view.
    view.setSequence (&editedSequence);
    updateSequenceStatus();
    applySequenceToEngine (true);
    setStatus ("cropped to the trim region -- Save or Save Clip As to keep it");
}

//==============================================================================
void SequenceEditorComponent::chooseAudioFile()
{
    // One import at a time; Import is disabled meanwhile.
    if (importJob != nullptr)
        return;

    orv::UiServices::FileRequest request;
    request.title = "Import audio as a sequence";
    request.patterns = "*.wav;*.mp3;*.flac;*.aif;*.aiff;*.ogg";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    request.useNativeDialog = true;

    juce::Component::SafePointer<SequenceEditorComponent> safe (this);
    orv::uiServices().chooseFiles (request, [safe] (const juce::Array<juce::File>& files)
                                   {
                                       // A cancelled chooser gives no files, passed on as a
                                       // default File that startImport ignores.
                                       if (safe != nullptr)
                                           safe->startImport (files.isEmpty() ? juce::File() : files.getFirst());
                                   });
}

void SequenceEditorComponent::startImport (const juce::File& file)
{
    // Nothing for a cancelled dialog, a folder, or a path whose attributes cannot be read.
    if (importJob != nullptr || file == juce::File() || ! file.existsAsFile())
        return;

    // Created before the worker starts so that updateButtons disables Import at once.
    importJob = std::make_shared<ImportJob>();
    updateButtons();
    setStatus ("importing " + file.getFileName() + "...");

    juce::Component::SafePointer<SequenceEditorComponent> safe (this);
    auto job = importJob;

    // Each begin has one end: in the worker after the job runs, or here when the thread cannot
    // start.
    orv::BackgroundWorkers::begin();
    const bool launched = launchImportWorker ([safe, job, file]() mutable
                                              {
                                                  ImportJob::runImportJob (std::move (safe), std::move (job), file);
                                                  orv::BackgroundWorkers::end();
                                              });

    if (! launched)
    {
        orv::BackgroundWorkers::end();
        importJob.reset();
        setStatus ("import failed");
        updateButtons();
    }
}

bool SequenceEditorComponent::launchImportWorker (std::function<void()> work)
{
    // juce::Thread::launch reports whether a thread started.
    return juce::Thread::launch (std::move (work));
}

void SequenceEditorComponent::importFinished (Sequence sequence, const juce::String& name, const juce::String& error)
{
    // Reset first so that updateButtons below enables Import again.
    importJob.reset();

    if (! sequence.isValid())
    {
        setStatus (error.isNotEmpty() ? error : juce::String ("import failed"));
        updateButtons();
        return;
    }

    {
        const juce::ScopedValueSetter<bool> quiet (changingListSelection, true);
        // Deselected quietly: the import has no row, and a reaction to the change would load a
        // library sequence over it.
        listBox.deselectAllRows();
    }

    selectedName.clear();
    isImported = true;
    importedName = name;
    unsavedSuffix = "  (imported, unsaved)";
    // The import is not played until Play hands it over.
    enginePlaysEdit = false;
    editedSequence = std::move (sequence);
    showEditedSequence();
    isDirty = true;
    updateButtons();
    setStatus ("imported " + formatSeconds (editedSequence.frames * (double) editedSequence.framePeriod / 1000.0)
               + " -- set the trim and loop, then Save Clip As");
}

//==============================================================================
void SequenceEditorComponent::showStepMenu (int step)
{
    const auto names = sortedLibraryNames (processor);
    juce::PopupMenu menu, anySequence;
    // Id 1 is Rest; library names take 100 plus their index, so "Snapshots/x" at index 1 is id
    // 101, shown as "x".
    menu.addItem (1, "Rest");
    menu.addSeparator();

    for (int i = 0; i < names.size(); ++i)
    {
        // Snapshots by their time stamps in the menu itself; everything else one level down.
        if (names[i].startsWith ("Snapshots/"))
            menu.addItem (100 + i, names[i].fromFirstOccurrenceOf ("/", false, false));
        else
            anySequence.addItem (100 + i, names[i]);
    }

    menu.addSubMenu ("Any sequence (first frame)", anySequence, true);

    juce::Component::SafePointer<SequenceEditorComponent> safe (this);
    // names is captured by value, so an id still finds its name if the library changes while the
    // menu is open.
    orv::uiServices().showMenu (menu, juce::PopupMenu::Options().withMousePosition(),
                                [safe, step, names] (int result)
                                {
                                    // 0 is the result JUCE gives for a dismissed menu.
                                    if (result == 0 || safe == nullptr)
                                        return;

                                    if (result == 1)
                                        safe->stepStrip.setStep (step, {});
                                    else if (result >= 100 && result - 100 < names.size())
                                        safe->stepStrip.setStep (step, names[result - 100]);
                                });
}

void SequenceEditorComponent::buildStepSequence()
{
    const auto steps = stepStrip.getUsedSteps();
    juce::String name ("User/Steps"), error;

    // The rate box's id goes as it is; on success the built sequence is selected.
    if (processor.buildSequenceFromSnapshots (steps, stepRateBox.getSelectedId(), name, error))
    {
        refreshLibraryList();
        selectSequenceByName (name);
        setStatus ("built " + name);
    }
    else
    {
        setStatus (error);
    }
}

//==============================================================================
void SequenceEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
}

void SequenceEditorComponent::resized()
{
    namespace layout = SequenceEditorLayout;
    // Slices are cut in this order: the list at left; from the bottom the action row (26), a gap
    // (4) and the step row (30); then the status line, the info line at the top and the tool row.
    // The view gets what remains, less 4 at its top and bottom.
    auto area = getLocalBounds().reduced (layout::margin);
    listBox.setBounds (area.removeFromLeft (layout::listWidth));
    area.removeFromLeft (layout::margin);

    auto bottomRow = area.removeFromBottom (26);
    area.removeFromBottom (4);
    auto stepRow = area.removeFromBottom (30);

    // Freeze and Snapshot from the left, Build, rate and count from the right; the strip takes the
    // middle.
    freezeButton.setBounds (stepRow.removeFromLeft (64).reduced (2, 3));
    snapshotButton.setBounds (stepRow.removeFromLeft (78).reduced (2, 3));
    stepRow.removeFromLeft (6);
    stepsLabel.setBounds (stepRow.removeFromLeft (44));
    buildButton.setBounds (stepRow.removeFromRight (60).reduced (2, 3));
    stepRateBox.setBounds (stepRow.removeFromRight (70).reduced (2, 3));
    stepCountBox.setBounds (stepRow.removeFromRight (90).reduced (2, 3));
    stepStrip.setBounds (stepRow.reduced (2, 0));

    statusLabel.setBounds (area.removeFromBottom (20));
    infoLabel.setBounds (area.removeFromTop (20));
    auto toolRow = area.removeFromTop (26);
    view.setBounds (area.withTrimmedTop (4).withTrimmedBottom (4));

    // The tool row: its buttons and combo boxes inset (2, 1) in their slices, its labels not.
    const std::array<juce::Component*, layout::toolRowLeft.size()> fromLeft {
        &waterfallButton, &brushButton, &zoomOutButton, &zoomInButton, &fitButton, &zoomTrimButton
    };
    // Listed right to left, the order removeFromRight takes them; entry i takes width i of the
    // layout's table.
    const std::array<juce::Component*, layout::toolRowRight.size()> fromRight {
        &measureBox, &lengthBox, &lengthLabel, &pingPongButton, &loopOnButton, &loopOffButton, &loopLabel, &triggerBox,
        &triggerLabel
    };

    for (size_t i = 0; i < fromLeft.size(); ++i)
        fromLeft[i]->setBounds (toolRow.removeFromLeft (layout::toolRowLeft[i]).reduced (2, 1));

    for (size_t i = 0; i < fromRight.size(); ++i)
    {
        const auto slice = toolRow.removeFromRight (layout::toolRowRight[i]);
        // Labels take their whole slice; buttons and boxes are inset.
        fromRight[i]->setBounds (dynamic_cast<juce::Label*> (fromRight[i]) != nullptr ? slice : slice.reduced (2, 1));
    }

    saveClipButton.setBounds (bottomRow.removeFromRight (110).reduced (2, 0));
    saveButton.setBounds (bottomRow.removeFromRight (56).reduced (2, 0));

    // Each of the nine asks for a ninth (at least 40); when the row is short the last ones
    // get what is left, down to nothing, and never overlap "Save".
    const int each = juce::jmax (40, bottomRow.getWidth() / 9);

    // A 540-pixel row gives 60 each; at 270 it gives 40, so six fill 240, the seventh gets 30 and
    // the last two nothing.
    for (auto* b : { &playButton, &recordButton, &importButton, &duplicateButton, &renameButton, &deleteButton,
                     &reverseButton, &normaliseButton, &cropButton })
        b->setBounds (bottomRow.removeFromLeft (each).reduced (2, 0));
}

#pragma once

#include "SequenceEditorLookAndFeel.h"
#include "SequenceView.h"
#include "StepStrip.h"
#include "data/Sequence.h"
#include "editor/PolledParameterAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class OrvaneAudioProcessor;

// The sequence editor: the processor's sequence library as a list beside a plot of one
// sequence, with the controls that play it, change how it plays, edit it, save it and manage
// the library, plus recording from the live input, snapshots, the step row and the import of
// audio files.
//
// It works on a private copy of one Sequence, the edited sequence: nothing reaches a bank
// file until the user saves, and the processor plays the copy only once the editor hands it
// over. Everything runs on the message thread except the import worker, which shares nothing
// with the editor but its ImportJob.
class SequenceEditorComponent : public juce::Component,
                                public juce::ListBoxModel,
                                private juce::Timer
{
public:
    // What the editor and an import worker share: the editor sets `cancelled` when it goes,
    // the worker writes `progress`. Defined in SequenceImportJob.h.
    struct ImportJob;

    explicit SequenceEditorComponent (OrvaneAudioProcessor& processor);
    ~SequenceEditorComponent() override;

    // Reloads the library's names into the list, sorted without regard to case.
    void refreshLibraryList();

    // Makes a library sequence the edited one (a clean copy); also what a click in the list
    // does.
    void selectSequenceByName (const juce::String& name);

    // An import's result, on the message thread.
    void importFinished (Sequence sequence, const juce::String& name, const juce::String& error);

    // Posts an import's result from its worker to the editor, which may be gone by the time it
    // arrives (the result is then dropped).
    static void deliverImportResult (juce::Component::SafePointer<SequenceEditorComponent> editor, Sequence sequence,
                                     const juce::String& name, const juce::String& error);

    void updateButtons();
    void updateSequenceStatus();
    void showEditedSequence();

    // Marks the copy changed and, while the processor plays it (or the same sequence by
    // name), hands it over: only the play settings when `force` is false and the processor
    // already plays this copy, otherwise the whole sequence. A load that replaced the played
    // sequence after the editor looked refuses the hand-over.
    void applySequenceToEngine (bool force);

    //==============================================================================
    // Commands, as the controls call them.
    void playSequence();
    void toggleRecording();
    void takeSnapshot();
    void setSyncBeats();
    void setMeasure();
    void setLoopMode (int mode);
    void toggleWaterfall();
    void zoomIn();
    void zoomOut();
    void zoomToTrim();
    void saveSequence();
    void showSaveClipDialog();
    void showRenameDialog();
    void deleteSequence();
    void duplicateSequence();
    void reverseSequence();
    void normaliseSequence();
    void cropToTrim();
    void chooseAudioFile();
    void startImport (const juce::File& file);
    void showStepMenu (int step);
    void buildStepSequence();

    //==============================================================================
    // What the editor shows, for the window's owner and for tests.
    const Sequence& getEditedSequence() const noexcept { return editedSequence; }
    const juce::String& getSelectedName() const noexcept { return selectedName; }
    bool isEditImported() const noexcept { return isImported; }
    bool isEditDirty() const noexcept { return isDirty; }
    bool doesEnginePlayEdit() const noexcept { return enginePlaysEdit; }
    const juce::StringArray& getSequenceNames() const noexcept { return sequenceNames; }

    // A list row's text: "* " before a user sequence's name, two spaces before any other.
    juce::String getRowText (int row) const;
    juce::String getInfoText() const { return infoLabel.getText(); }
    juce::String getStatusText() const { return statusLabel.getText(); }
    bool isImportRunning() const noexcept { return importJob != nullptr; }
    std::shared_ptr<ImportJob> getImportJob() const noexcept { return importJob; }
    SequenceView& getView() noexcept { return view; }
    StepStrip& getStepStrip() noexcept { return stepStrip; }
    juce::ListBox& getListBox() noexcept { return listBox; }

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Every 50 ms: the playhead, the import's progress and the recorder.
    void timerCallback() override;

protected:
    // Starts an import's worker thread; false when no thread starts.
    virtual bool launchImportWorker (std::function<void()> work);

private:
    bool isEditValid() const noexcept { return editedSequence.isValid(); }
    // Whether the processor plays this editor's sequence: the copy it was handed last, or,
    // while it plays a library sequence, the edited one by name. Drops a stale enginePlaysEdit
    // and notes what it saw (seenChange) for the hand-over that follows.
    bool processorPlaysEdit();
    // Hands the copy over as decided by processorPlaysEdit, whole or only its play settings.
    void handOver (bool playSettingsOnly);
    bool isUserSequence (const juce::String& name) const;
    juce::String sourceName() const { return isImported ? importedName : selectedName; }
    void stopRecording();
    void showUnsavedTake();
    void saveClipDialogFinished (const juce::String& text, const Sequence& clip, const juce::String& source);
    void renameDialogFinished (const juce::String& oldName, const juce::String& text);
    void syncListHighlight();
    void updateRecordButton();
    void setStatus (const juce::String& text);

    OrvaneAudioProcessor& processor;
    SequenceEditorLookAndFeel lookAndFeel; // outlives every control
    juce::StringArray sequenceNames;
    juce::String selectedName;
    bool isImported = false;
    juce::String importedName;
    juce::String unsavedSuffix;     // after the imported name in the info line
    Sequence editedSequence;
    bool isDirty = false;
    bool enginePlaysEdit = false;
    // The processor's change count of the played sequence: after this editor's last hand-over,
    // and as processorPlaysEdit last saw it.
    juce::uint64 handedOverAt = 0, seenChange = 0;
    bool recordingShown = false;        // the editor last saw the analyser recording
    std::shared_ptr<ImportJob> importJob;
    bool changingListSelection = false; // the list's selection is being set from code

    juce::ListBox listBox { "sequences", this };
    SequenceView view;
    juce::Label infoLabel, statusLabel;

    juce::TextButton zoomOutButton { "-" }, zoomInButton { "+" }, waterfallButton { "Waterfall" },
        brushButton { "Brush" }, fitButton { "Fit" }, zoomTrimButton { "Zoom Trim" },
        loopOffButton { "Off" }, loopOnButton { "Loop" }, pingPongButton { "Ping-Pong" };
    juce::Label loopLabel, lengthLabel, triggerLabel;
    juce::ComboBox triggerBox, lengthBox, measureBox;
    std::unique_ptr<orv::ComboBoxAttachment> triggerAttachment;

    juce::TextButton playButton { "Play" }, recordButton { "Record" }, importButton { "Import..." },
        duplicateButton { "Duplicate" }, renameButton { "Rename" }, deleteButton { "Delete" },
        reverseButton { "Reverse" }, normaliseButton { "Normalise" }, cropButton { "Crop" },
        saveButton { "Save" }, saveClipButton { "Save Clip As..." };

    juce::TextButton freezeButton { "Freeze" }, snapshotButton { "Snapshot" };
    std::unique_ptr<orv::ButtonAttachment> freezeAttachment;

    StepStrip stepStrip;
    juce::ComboBox stepCountBox, stepRateBox;
    juce::TextButton buildButton { "Build" };
    juce::Label stepsLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceEditorComponent)
};

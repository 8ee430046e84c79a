#include "SequenceEditorTestSupport.h"
#include "support/KernelWaits.h"

#include "data/ContainerWriter.h"
#include "sequence_editor/SequenceEditorColours.h"

#include <atomic>
#include <thread>

using namespace seqtest;

namespace
{
// The processor plays sequences freely at their own speed.
void playSequencesFreely (OrvaneAudioProcessor& p)
{
    setRealValue (p, "VocSource", 1.0f);
    setRealValue (p, "SeqSync", 0.0f);
    setRealValue (p, "SeqSpeed", 1.0f);
}

// Drags the view's trim start handle to a frame, as the mouse does.
void dragTrimStart (SequenceView& view, int toFrame)
{
    const auto geo = view.geometry();
    const auto y = (float) geo.rulerTop() + 8.0f;
    const juce::Point<float> from ((float) geo.frameToX (view.getSequence()->trimStart), y);
    const juce::Point<float> to ((float) geo.frameToX (toFrame), y);
    view.mouseDown (mouseAt (view, from, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), from));
    view.mouseDrag (mouseAt (view, to, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), from));
    view.mouseUp (mouseAt (view, to, {}, from));
}

// A factory bank listing a sequence whose blob is missing: listed, but unreadable.
void writeBankWithMissingBlob (const juce::File& factoryRoot, const juce::String& name)
{
    auto* record = new juce::DynamicObject();
    record->setProperty ("name", name);
    record->setProperty ("description", "");
    record->setProperty ("entry", "sequences/0_missing");
    record->setProperty ("frames", 10);
    record->setProperty ("bins", 65);

    auto* meta = new juce::DynamicObject();
    meta->setProperty ("kind", SequenceLibrary::bankKind);
    meta->setProperty ("format_version", 2);
    meta->setProperty ("sequences", juce::Array<juce::var> { juce::var (record) });
    const auto text = juce::JSON::toString (juce::var (meta));

    ResourceItem item;
    item.name = "__META__";
    item.tag = 2;
    item.data = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());

    const auto file = factoryRoot.getChildFile ("Sequences/Broken.orv");
    file.getParentDirectory().createDirectory();
    juce::String error;
    ASSERT_TRUE (writeContainerFile (file, { item }, error)) << error;
}

int countPixels (const juce::Image& image, juce::Colour colour)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                ++n;

    return n;
}
} // namespace

TEST (SequenceEditor, TheListSortsWithoutCaseAndMarksUserSequences)
{
    EditorRig rig;
    rig.addFactorySequences ({ { "Beta", makeSequence (20) }, { "Vox/Choir", makeSequence (20) } });
    rig.addUserSequence ("gamma", makeSequence (20));
    rig.addUserSequence ("alpha", makeSequence (20));
    rig.processor->loadSequence ("Beta");
    auto& editor = rig.openEditor();

    EXPECT_EQ (editor.getSequenceNames(), juce::StringArray ({ "alpha", "Beta", "gamma", "Vox/Choir" }));
    EXPECT_EQ (editor.getRowText (0), "* alpha");
    EXPECT_EQ (editor.getRowText (1), "  Beta");
    EXPECT_EQ (editor.getRowText (3), "  Vox/Choir");

    // The editor opens on the played sequence, highlighted; its row is drawn in teal.
    EXPECT_EQ (editor.getSelectedName(), "Beta");
    EXPECT_EQ (editor.getListBox().getSelectedRow(), 1);

    auto rowImage = [&editor] (int row)
    {
        juce::Image image (juce::Image::RGB, 240, 18, true);
        juce::Graphics g (image);
        editor.paintListBoxItem (row, g, 240, 18, false);
        return image;
    };

    EXPECT_GT (countPixels (rowImage (1), SequenceEditorColours::teal), 5);
    EXPECT_EQ (countPixels (rowImage (0), SequenceEditorColours::teal), 0);

    // A double click plays a row by name.
    editor.listBoxItemDoubleClicked (0, mouseAt (editor, {}));
    EXPECT_EQ (rig.processor->getCurrentSequenceName(), "alpha");
    EXPECT_GT (countPixels (rowImage (0), SequenceEditorColours::teal), 5);
}

TEST (SequenceEditor, ButtonsFollowWhatIsEdited)
{
    // Which controls are enabled for each kind of edited sequence.
    const juce::StringArray ids { "Rename", "Delete", "Duplicate", "Save", "Save Clip As...", "Crop", "Reverse",
                                  "Play", "Brush", "length", "measure", "Import...", "Record", "Waterfall" };

    struct Case
    {
        const char* what;
        std::function<void (EditorRig&, SequenceEditorComponent&)> setUp;
        const char* enabled; // one letter per id: y or n
        const char* saveText;
    };

    const Case cases[] = {
        { "nothing at all", [] (EditorRig&, SequenceEditorComponent&) {}, "nnnnnnnnnnnyyy", "Save" },
        { "a factory sequence", [] (EditorRig&, SequenceEditorComponent& e) { e.selectSequenceByName ("Vox/Choir"); },
          "nnyny" "n" "yyyynyyy", "Save" },
        { "a clean user sequence", [] (EditorRig&, SequenceEditorComponent& e) { e.selectSequenceByName ("User/Mine"); },
          "yyyny" "y" "yyyyyyyy", "Save" },
        { "a dirty user sequence",
          [] (EditorRig& r, SequenceEditorComponent& e)
          {
              e.selectSequenceByName ("User/Mine");
              click (r.button ("Ping-Pong"));
          },
          "yyyyy" "y" "yyyyyyyy", "Save*" },
        { "an unreadable sequence", [] (EditorRig&, SequenceEditorComponent& e) { e.selectSequenceByName ("Broken"); },
          "nnynn" "n" "nnnnnyyy", "Save" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;

        if (juce::String (c.what) != "nothing at all")
        {
            rig.addFactorySequences ({ { "Vox/Choir", makeSequence (40) } });
            auto mine = makeSequence (40);
            mine.trimStart = 4;
            mine.beats = 4.0f;
            rig.addUserSequence ("User/Mine", mine);
            writeBankWithMissingBlob (rig.root.getChildFile ("factory"), "Broken");
            rig.processor->rescanLibraries();
        }

        auto& editor = rig.openEditor();
        c.setUp (rig, editor);

        for (int i = 0; i < ids.size(); ++i)
        {
            auto* control = editor.findChildWithID (ids[i]);
            ASSERT_NE (control, nullptr) << ids[i];
            EXPECT_EQ (control->isEnabled(), c.enabled[i] == 'y') << ids[i];
        }

        EXPECT_EQ (rig.button ("Save").getButtonText(), c.saveText);

        // Always usable: the live input, the trigger and the step row.
        for (auto* id : { "Freeze", "Snapshot", "trigger", "stepCount", "stepRate", "Build" })
            EXPECT_TRUE (editor.findChildWithID (id)->isEnabled()) << id;
    }
}

TEST (SequenceEditor, TheInfoLineDescribesTheEditedSequence)
{
    EditorRig rig;
    auto s = makeSequence (80); // 1 s at 80 frames a second
    s.flags = Sequence::steppedFlag | (2 << Sequence::syncRegionShift);
    s.beats = 4.0f;
    s.trimStart = 8;
    s.trimEnd = 72;
    s.loopStart = 16;
    s.loopEnd = 48;
    s.loopMode = 2;
    rig.addUserSequence ("User/Info", s);
    s.flags = 0;
    s.beats = 0.0f;
    s.loopMode = 0;
    rig.addUserSequence ("User/Once", s);
    s.beats = 3.0f;
    rig.addUserSequence ("User/Three", s);
    s.beats = 64.0f;
    rig.addUserSequence ("User/Sixty-four", s);
    auto& editor = rig.openEditor();

    editor.selectSequenceByName ("User/Info");
    EXPECT_EQ (editor.getInfoText(), "User/Info   1.00 s, 80 frames/s, stepped   |   trim 0.10 s - 0.90 s   |   loop = 1 bar "
                                     "at the host tempo   |   ping-pong 0.20 s - 0.60 s");

    editor.selectSequenceByName ("User/Once");
    EXPECT_EQ (editor.getInfoText(), "User/Once   1.00 s, 80 frames/s   |   trim 0.10 s - 0.90 s   |   plays once (loops "
                                     "whole with the Free trigger)");

    // 3 beats show as the nearest item, "1 bar"; 64 beats have no item.
    editor.selectSequenceByName ("User/Three");
    EXPECT_EQ (rig.combo ("length").getText(), "1 bar");
    EXPECT_TRUE (editor.getInfoText().contains ("   |   clip = 1 bar at the host tempo"));

    editor.selectSequenceByName ("User/Sixty-four");
    EXPECT_EQ (rig.combo ("length").getSelectedItemIndex(), -1);
    EXPECT_TRUE (editor.getInfoText().contains ("   |   clip =  at the host tempo"));

    // "8 bars" sets 32 beats and opens the measure; "Free" closes it.
    rig.combo ("length").setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (editor.getEditedSequence().beats, 32.0f);
    EXPECT_TRUE (rig.combo ("measure").isEnabled());
    rig.combo ("measure").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (editor.getEditedSequence().getSyncRegion(), 1);
    EXPECT_TRUE (editor.getInfoText().contains ("whole = 8 bars"));
    rig.combo ("length").setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (editor.getEditedSequence().beats, 0.0f);
    EXPECT_FALSE (rig.combo ("measure").isEnabled());
    EXPECT_TRUE (editor.isEditDirty());

    // Nothing readable: the name and "(unreadable)"; nothing at all: an empty line.
    writeBankWithMissingBlob (rig.root.getChildFile ("factory"), "Broken");
    rig.processor->rescanLibraries();
    editor.selectSequenceByName ("Broken");
    EXPECT_EQ (editor.getInfoText(), "Broken   (unreadable)");
    editor.selectSequenceByName ("");
    EXPECT_EQ (editor.getInfoText(), "");
}

TEST (SequenceEditor, EditsReachTheProcessorOnlyWhileItPlaysThem)
{
    struct Case
    {
        const char* what;
        bool playedByName;          // the processor plays the edited sequence from the library
        bool editorsCopy;           // the processor already plays this editor's copy
        const char* loadedElsewhere; // then loaded by name outside the editor (selector, preset, restore)
        const char* action;
        bool handedOver;            // the processor plays exactly the edited copy afterwards
        bool restarted;             // its play position went back to the start
    };

    const Case cases[] = {
        { "not played: nothing is handed over", false, false, nullptr, "trim", false, false },
        { "played by name: the first marker change hands over the copy", true, false, nullptr, "trim", true, true },
        { "played by name: the first brush dab hands over the copy too", true, false, nullptr, "brush", true, true },
        { "the copy played: a marker change sends only play settings", true, true, nullptr, "trim", true, false },
        { "the copy played: a loop mode too", true, true, nullptr, "Loop", true, false },
        { "the copy played: a brush dab hands over the levels", true, true, nullptr, "brush", true, false },
        { "reverse hands over the whole sequence", true, true, nullptr, "Reverse", true, false },
        { "normalise hands over the whole sequence", true, false, nullptr, "Normalise", true, true },
        { "crop hands over the whole (shorter) sequence", true, true, nullptr, "Crop", true, true },
        { "the copy played, then B loaded by name: a loop click stays in the copy", true, true, "B", "Loop", false, false },
        { "the copy played, then B loaded by name: a handle drag stays in the copy", true, true, "B", "trim", false, false },
        { "the copy played, then B loaded by name: a brush dab stays in the copy", true, true, "B", "brush", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        playSequencesFreely (*rig.processor);
        auto a = makeSequence (200, 65, 93.75f, 12.5f, 3);
        a.loopMode = 2;
        const auto b = makeSequence (200, 65, 93.75f, 12.5f, 5);
        rig.addUserSequence ("A", a);
        rig.addUserSequence ("B", b);
        rig.processor->loadSequence (c.playedByName ? "A" : "B");
        auto& editor = rig.openEditor();
        editor.selectSequenceByName ("A");

        if (c.editorsCopy)
        {
            dragTrimStart (editor.getView(), 4);
            ASSERT_TRUE (editor.doesEnginePlayEdit());
        }

        if (c.loadedElsewhere != nullptr)
        {
            ASSERT_TRUE (rig.processor->loadSequence (c.loadedElsewhere));
        }

        rig.run (0.5);
        const double before = rig.processor->getAnalyzer().getSequencePosition();
        ASSERT_GT (before, 10.0);

        if (juce::String (c.action) == "trim")
        {
            dragTrimStart (editor.getView(), 8);
        }
        else if (juce::String (c.action) == "brush")
        {
            ASSERT_TRUE (click (rig.button ("Brush")));
            auto& view = editor.getView();
            const auto centre = view.geometry().plotBounds().getCentre().toFloat();
            view.mouseDown (mouseAt (view, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), centre));
            view.mouseUp (mouseAt (view, centre, {}, centre));
        }
        else
        {
            ASSERT_TRUE (click (rig.button (c.action)));
        }

        const auto& played = rig.processor->getCurrentSequence();
        const juce::String playedName (c.loadedElsewhere != nullptr ? c.loadedElsewhere : (c.playedByName ? "A" : "B"));
        EXPECT_EQ (played == editor.getEditedSequence(), c.handedOver);
        EXPECT_EQ (rig.processor->isSequenceEdited(), c.handedOver);
        EXPECT_EQ (editor.doesEnginePlayEdit(), c.handedOver);
        EXPECT_EQ (rig.processor->getCurrentSequenceName(), playedName); // an edit keeps the name
        EXPECT_EQ (rig.processor->getAnalyzer().getSequencePosition() == 0.0, c.restarted);
        EXPECT_TRUE (editor.isEditDirty());

        if (! c.handedOver)
        {
            EXPECT_EQ (played, playedName == "A" ? a : b); // the library's sequence, unchanged
        }
    }
}

TEST (SequenceEditor, PlayHandsOverDirtyCopiesAndLoadsCleanOnes)
{
    EditorRig rig;
    rig.addUserSequence ("A", makeSequence (40));
    auto& editor = rig.openEditor();
    editor.selectSequenceByName ("A");

    // The source is the live input: the sequence is handed over all the same, with a hint.
    ASSERT_TRUE (click (rig.button ("Play")));
    EXPECT_EQ (rig.processor->getCurrentSequenceName(), "A");
    EXPECT_FALSE (rig.processor->isSequenceEdited());
    EXPECT_FALSE (editor.doesEnginePlayEdit());
    EXPECT_EQ (editor.getStatusText(), "set the vocoder's Source to Seq to hear it");

    playSequencesFreely (*rig.processor);
    rig.run (0.1);
    ASSERT_TRUE (click (rig.button ("Reverse")));
    ASSERT_TRUE (click (rig.button ("Play")));
    EXPECT_TRUE (rig.processor->isSequenceEdited());
    EXPECT_TRUE (editor.doesEnginePlayEdit());
    EXPECT_EQ (rig.processor->getCurrentSequence(), editor.getEditedSequence());

    // The timer shows the playhead while the processor plays this copy.
    rig.run (0.2);
    editor.timerCallback();
    EXPECT_GT (editor.getView().playhead, 0.0f);

    // Once the processor plays a library sequence by name, a stale copy shows no playhead.
    rig.processor->loadSequence ("A");
    editor.selectSequenceByName ("A");
    editor.timerCallback();
    EXPECT_GE (editor.getView().playhead, 0.0f);
    rig.addUserSequence ("B", makeSequence (40));
    rig.processor->loadSequence ("B");
    editor.timerCallback();
    EXPECT_EQ (editor.getView().playhead, -1.0f);
}

TEST (SequenceEditor, SaveWritesTheUserSequenceInPlace)
{
    EditorRig rig;
    rig.addUserSequence ("User/Mine", makeSequence (40));
    rig.addUserSequence ("User/Other", makeSequence (40, 65, 93.75f, 12.5f, 2));
    auto& editor = rig.openEditor();
    editor.selectSequenceByName ("User/Mine");

    ASSERT_TRUE (click (rig.button ("Ping-Pong")));
    EXPECT_EQ (rig.button ("Save").getButtonText(), "Save*");
    ASSERT_TRUE (click (rig.button ("Save")));

    EXPECT_EQ (editor.getStatusText(), "saved User/Mine");
    EXPECT_EQ (rig.stored ("User/Mine").loopMode, 2);
    EXPECT_EQ (rig.stored ("User/Other"), makeSequence (40, 65, 93.75f, 12.5f, 2));
    EXPECT_FALSE (editor.isEditDirty());
    EXPECT_EQ (rig.button ("Save").getButtonText(), "Save");
    EXPECT_FALSE (rig.button ("Save").isEnabled());

    // A failed write says why and keeps the edit.
    ASSERT_TRUE (click (rig.button ("Loop")));
    rig.blockUserBankWrites();
    ASSERT_TRUE (click (rig.button ("Save")));
    EXPECT_TRUE (editor.getStatusText().startsWith ("Cannot write the complete file: ")) << editor.getStatusText();
    EXPECT_EQ (rig.stored ("User/Mine").loopMode, 2);
    EXPECT_EQ (editor.getEditedSequence().loopMode, 1);
    EXPECT_TRUE (editor.isEditDirty());
}

TEST (SequenceEditor, SaveClipStoresTheTrimmedFramesTakenWhenTheDialogOpened)
{
    EditorRig rig;
    auto mine = makeSequence (80);
    mine.trimStart = 10;
    mine.trimEnd = 30;
    rig.addUserSequence ("User/Mine", mine);
    rig.addUserSequence ("User/Other", makeSequence (60));
    auto& editor = rig.openEditor();
    editor.selectSequenceByName ("User/Mine");

    ASSERT_TRUE (click (rig.button ("Save Clip As...")));
    ASSERT_EQ (rig.ui.prompts.size(), 1u);
    const auto& prompt = rig.ui.prompts.front().prompt;
    EXPECT_EQ (prompt.title, "Save clip");
    EXPECT_EQ (prompt.message, "Saves the trimmed frames as a new sequence.\nName ('/' makes a folder):");
    EXPECT_EQ (prompt.initialText, "Clips/Mine");
    EXPECT_EQ (prompt.okText, "Save");
    EXPECT_EQ (prompt.cancelText, "Cancel");
    EXPECT_TRUE (prompt.okOnReturn && prompt.cancelOnEscape);

    // Something else is edited while the dialog is open: the clip is still the one asked for.
    editor.selectSequenceByName ("User/Other");
    rig.ui.answerPrompt (true, "  Clips/Short  ");

    EXPECT_EQ (editor.getStatusText(), "saved Clips/Short (0.25 s)");
    const auto clip = rig.stored ("Clips/Short");
    EXPECT_EQ (clip.frames, 20);
    EXPECT_EQ (clip.levels[0], mine.levelAt (10, 0));
    EXPECT_EQ (rig.library().getInfo (rig.library().indexOf ("Clips/Short"))->description, "Clipped from User/Mine.");
    EXPECT_EQ (editor.getSelectedName(), "Clips/Short");
    EXPECT_EQ (editor.getListBox().getSelectedRow(), editor.getSequenceNames().indexOf ("Clips/Short"));

    // The same name again is made unique; an empty name or Cancel saves nothing.
    ASSERT_TRUE (click (rig.button ("Save Clip As...")));
    rig.ui.answerPrompt (true, "Clips/Short");
    EXPECT_EQ (editor.getStatusText(), "saved Clips/Short 2 (0.25 s)");

    const int count = rig.library().size();
    ASSERT_TRUE (click (rig.button ("Save Clip As...")));
    rig.ui.answerPrompt (true, "   ");
    ASSERT_TRUE (click (rig.button ("Save Clip As...")));
    rig.ui.answerPrompt (false, "Clips/Nope");
    EXPECT_EQ (rig.library().size(), count);

    // An editor gone before the answer does nothing.
    ASSERT_TRUE (click (rig.button ("Save Clip As...")));
    rig.editor.reset();
    rig.ui.answerPrompt (true, "Clips/Late");
    EXPECT_EQ (rig.library().indexOf ("Clips/Late"), -1);
}

TEST (SequenceEditor, DuplicateRenameAndDeleteManageTheLibrary)
{
    EditorRig rig;
    rig.addFactorySequences ({ { "Vox/Choir", makeSequence (30) } });
    auto& editor = rig.openEditor();

    // A factory sequence copies to "User/" + its own name, then to a free name.
    editor.selectSequenceByName ("Vox/Choir");
    ASSERT_TRUE (click (rig.button ("Duplicate")));
    EXPECT_EQ (editor.getStatusText(), "duplicated to User/Choir");
    EXPECT_EQ (editor.getSelectedName(), "User/Choir");
    editor.selectSequenceByName ("Vox/Choir");
    ASSERT_TRUE (click (rig.button ("Duplicate")));
    EXPECT_EQ (editor.getStatusText(), "duplicated to User/Choir 2");
    EXPECT_EQ (rig.stored ("User/Choir 2"), rig.stored ("Vox/Choir"));

    // Rename: the dialog holds the old name; the played name follows.
    rig.processor->loadSequence ("User/Choir 2");
    ASSERT_TRUE (click (rig.button ("Rename")));
    ASSERT_EQ (rig.ui.prompts.size(), 1u);
    EXPECT_EQ (rig.ui.prompts.front().prompt.title, "Rename sequence");
    EXPECT_EQ (rig.ui.prompts.front().prompt.message, "New name ('/' makes a folder):");
    EXPECT_EQ (rig.ui.prompts.front().prompt.initialText, "User/Choir 2");
    EXPECT_EQ (rig.ui.prompts.front().prompt.okText, "Rename");
    rig.ui.answerPrompt (true, " User/Second ");
    EXPECT_EQ (editor.getStatusText(), "renamed to User/Second");
    EXPECT_EQ (editor.getSelectedName(), "User/Second");
    EXPECT_EQ (rig.processor->getCurrentSequenceName(), "User/Second");
    EXPECT_EQ (rig.library().indexOf ("User/Choir 2"), -1);
    EXPECT_TRUE (rig.stored ("User/Second").isValid());

    // Delete asks nothing; the editor then shows what the processor plays (nothing here).
    ASSERT_TRUE (click (rig.button ("Delete")));
    EXPECT_TRUE (rig.ui.prompts.empty() && rig.ui.confirmations.empty());
    EXPECT_EQ (editor.getStatusText(), "deleted User/Second");
    EXPECT_FALSE (rig.stored ("User/Second").isValid());
    EXPECT_EQ (rig.processor->getCurrentSequenceName(), "");
    EXPECT_EQ (editor.getSelectedName(), "");
    EXPECT_EQ (editor.getSequenceNames(), juce::StringArray ({ "User/Choir", "Vox/Choir" }));

    // Failures report the library's message and change nothing.
    editor.selectSequenceByName ("User/Choir");
    rig.blockUserBankWrites();
    ASSERT_TRUE (click (rig.button ("Delete")));
    EXPECT_TRUE (editor.getStatusText().startsWith ("Cannot write the complete file: ")) << editor.getStatusText();
    EXPECT_TRUE (rig.stored ("User/Choir").isValid());
}

TEST (SequenceEditor, TheHighlightFollowsTheEditedRowSoEveryRowCanBeClicked)
{
    EditorRig rig;
    rig.addUserSequence ("alpha", makeSequence (20));
    rig.addUserSequence ("beta", makeSequence (20));
    auto& editor = rig.openEditor();
    auto& list = editor.getListBox();

    list.selectRow (0);
    EXPECT_EQ (editor.getSelectedName(), "alpha");

    // The copy lands after "alpha", and the highlight goes with the edited sequence.
    ASSERT_TRUE (click (rig.button ("Duplicate")));
    ASSERT_EQ (editor.getSequenceNames(), juce::StringArray ({ "alpha", "beta", "User/alpha" }));
    EXPECT_EQ (editor.getSelectedName(), "User/alpha");
    EXPECT_EQ (list.getSelectedRow(), 2);

    // So a click on "alpha" is a new selection and is taken.
    list.selectRow (0);
    EXPECT_EQ (editor.getSelectedName(), "alpha");

    // Deleting shifts rows up: the highlight does not slide onto a neighbour.
    editor.selectSequenceByName ("beta");
    ASSERT_TRUE (click (rig.button ("Delete")));
    EXPECT_EQ (editor.getSelectedName(), "");
    EXPECT_EQ (list.getNumSelectedRows(), 0);
}

namespace
{
// Starts a recorder of 400 hops and plays a tone through the processor until it has filled and
// stopped itself, keeping its hops in the buffer.
void fillShortRecorder (OrvaneAudioProcessor& p, std::vector<uint8_t>& buffer)
{
    buffer.assign ((size_t) (400 * p.getAnalyzer().getRecordedFrameBins()), 0);
    {
        const juce::ScopedLock lock (p.getCallbackLock());
        ASSERT_TRUE (p.getAnalyzer().startRecording (buffer, 400));
    }

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto x = 0.3f * (float) std::sin (0.13 * (block * 512 + i));
            audio.setSample (0, i, x);
            audio.setSample (1, i, x);
        }

        // As the plug-in's wrapper calls it: inside the callback lock.
        const juce::ScopedLock lock (p.getCallbackLock());
        p.processBlock (audio, midi);
    }
}
} // namespace

TEST (SequenceEditor, ARecorderThatFilledItselfIsSavedByTheNextTick)
{
    EditorRig rig (true);
    auto& p = *rig.processor;
    ASSERT_GT (p.getAnalyzer().getNumBands(), 0) << "the recorder needs an analyzer";

    // A short recorder fills while no editor is open and stops itself, keeping its hops.
    std::vector<uint8_t> buffer;
    ASSERT_NO_FATAL_FAILURE (fillShortRecorder (p, buffer));

    ASSERT_FALSE (p.getAnalyzer().isRecording());
    ASSERT_EQ (p.getAnalyzer().getFramesRecorded(), 400);

    auto& editor = rig.openEditor();
    editor.timerCallback();

    EXPECT_TRUE (editor.getStatusText().startsWith ("saved Recorded/")) << editor.getStatusText();
    const auto name = editor.getStatusText().fromFirstOccurrenceOf ("saved ", false, false);
    EXPECT_EQ (editor.getSelectedName(), name);
    EXPECT_EQ (p.getCurrentSequenceName(), name);
    EXPECT_TRUE (rig.stored (name).isValid());
    EXPECT_EQ (p.getAnalyzer().getFramesRecorded(), 0);

    // Once only: the next tick has nothing to save.
    editor.timerCallback();
    EXPECT_EQ (editor.getStatusText(), "saved " + name);

    // Record and Stop by hand.
    ASSERT_TRUE (click (rig.button ("Record")));
    EXPECT_TRUE (editor.getStatusText().startsWith ("recording from the live input...")); // the timer may add the time
    EXPECT_EQ (rig.button ("Record").getButtonText(), "Stop");
    rig.run (0.3);
    editor.timerCallback();
    EXPECT_TRUE (editor.getStatusText().startsWith ("recording from the live input... 0.")) << editor.getStatusText();
    ASSERT_TRUE (click (rig.button ("Record")));
    EXPECT_EQ (rig.button ("Record").getButtonText(), "Record");
    EXPECT_TRUE (editor.getStatusText().startsWith ("saved Recorded/")) << editor.getStatusText();
}

TEST (SequenceEditor, ARecordingEndedByANewRateIsSavedOrSaidToHaveEnded)
{
    // The host prepares again at another rate while the editor records at 48 kHz (a device
    // change, an offline bounce): the recording ends, and the next tick tells what became of
    // it. The rows keep the hop period and bin spacing they were recorded at, also at a rate
    // whose rows are as wide (44.1 kHz).
    const struct
    {
        const char* what;
        double secondsBefore; // recorded before the new rate
        double rate;
        const char* status;
    } cases[] = {
        { "the hops recorded so far are saved as Stop saves them", 0.3, 96000.0, "saved Recorded/" },
        { "ended before its first hop: the status says so", 0.0, 96000.0, "not saved: nothing was recorded" },
        { "a rate of the same row width: saved as recorded", 0.3, 44100.0, "saved Recorded/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig (true);
        auto& p = *rig.processor;
        ASSERT_GT (p.getAnalyzer().getNumBands(), 0) << "the recorder needs an analyzer";
        auto& editor = rig.openEditor();

        ASSERT_TRUE (click (rig.button ("Record")));
        ASSERT_EQ (rig.button ("Record").getButtonText(), "Stop");
        rig.run (c.secondsBefore);
        const int recorded = p.getAnalyzer().getFramesRecorded();
        rig.prepare (c.rate);
        rig.run (0.2);
        editor.timerCallback();

        EXPECT_TRUE (editor.getStatusText().startsWith (c.status)) << editor.getStatusText();
        EXPECT_EQ (rig.button ("Record").getButtonText(), "Record");
        EXPECT_FALSE (p.getAnalyzer().isRecording());
        EXPECT_EQ (p.getAnalyzer().getFramesRecorded(), 0);

        if (editor.getStatusText().startsWith ("saved "))
        {
            // The rows as recorded at 48 kHz: 257 bins 93.75 Hz apart, a hop each 2.667 ms.
            const auto name = editor.getStatusText().fromFirstOccurrenceOf ("saved ", false, false);
            EXPECT_EQ (editor.getSelectedName(), name);
            const auto stored = rig.stored (name);
            EXPECT_EQ (stored.bins, 257);
            EXPECT_FLOAT_EQ (stored.binSpacing, 93.75f);
            EXPECT_EQ (stored.frames, (int) std::floor (recorded * (128.0 * 1000.0 / 48000.0) / 12.5));
        }

        // Once: the next tick leaves the message be.
        const auto status = editor.getStatusText();
        editor.timerCallback();
        EXPECT_EQ (editor.getStatusText(), status);
    }
}

TEST (SequenceEditor, ConcurrentPreparesWhileTheTimerShowsTheRecordingTime)
{
    // The host prepares the processor again and again on a thread of its own, between 48 and
    // 96 kHz, while the editor's timer shows how long the recording runs (Record is pressed
    // again each time a prepare ends one). Both rates hop every 2.667 ms (128 and 256
    // samples), so the time shown is always the hops recorded times that: the hop length of
    // one rate over the other rate would halve or double it. The two threads never race over
    // the rate (the ThreadSanitizer build runs this).
    EditorRig rig (true);
    auto& p = *rig.processor;
    const auto& analyzer = p.getAnalyzer();
    ASSERT_GT (analyzer.getNumBands(), 0) << "the recorder needs an analyzer";
    auto& editor = rig.openEditor();
    constexpr double hopSeconds = 128.0 / 48000.0;

    std::atomic<bool> done { false };
    std::atomic<int> shown { 0 }, rounds { 0 };

    std::thread host ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int round = 0; round < 20; ++round)
        {
            // However the threads are scheduled, each round plays into a recording the timer
            // shows, and prepares while it shows it.
            const int seen = shown.load();

            if (! waiting::waitUntil ([&] { return shown.load() > seen; }))
                break;

            for (int block = 0; block < 40; ++block)
            {
                buffer.clear();
                const juce::ScopedLock lock (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }

            p.prepareToPlay (round % 2 == 0 ? 96000.0 : 48000.0, 512);
            ++rounds;
        }

        done = true;
    });

    int wrong = 0;

    while (! done.load())
    {
        if (rig.button ("Record").getButtonText() == "Record")
            click (rig.button ("Record"));

        // Only this thread starts or takes a recording, so its count only grows meanwhile.
        const int before = analyzer.getFramesRecorded();
        editor.timerCallback();
        const int after = analyzer.getFramesRecorded();
        const auto status = editor.getStatusText();

        if (status.startsWith ("recording from the live input... "))
        {
            // Shown to a tenth of a second.
            const double seconds = status.fromLastOccurrenceOf ("... ", false, false).getDoubleValue();
            const bool possible = seconds >= before * hopSeconds - 0.0501 && seconds <= after * hopSeconds + 0.0501;
            wrong += possible ? 0 : 1;
            ++shown;
        }
    }

    host.join();
    EXPECT_EQ (rounds.load(), 20);
    EXPECT_EQ (wrong, 0);
}

TEST (SequenceEditor, SnapshotsAreSavedWithoutChangingTheEdit)
{
    EditorRig rig (true);
    rig.addUserSequence ("A", makeSequence (20));
    auto& editor = rig.openEditor();
    editor.selectSequenceByName ("A");
    rig.run (0.2);

    ASSERT_TRUE (click (rig.button ("Snapshot")));
    EXPECT_TRUE (editor.getStatusText().startsWith ("saved Snapshots/")) << editor.getStatusText();
    EXPECT_TRUE (editor.getStatusText().endsWith (" -- pick it in a step"));
    EXPECT_EQ (editor.getSelectedName(), "A");
    EXPECT_EQ (editor.getSequenceNames().size(), 2);

    rig.blockUserBankWrites();
    ASSERT_TRUE (click (rig.button ("Snapshot")));
    EXPECT_TRUE (editor.getStatusText().startsWith ("snapshot not saved: Cannot write the complete file: ")) << editor.getStatusText();
}

TEST (SequenceEditor, ATakeThatCouldNotBeSavedStaysEditableAsAnUnsavedCopy)
{
    EditorRig rig (true);
    auto& p = *rig.processor;
    ASSERT_GT (p.getAnalyzer().getNumBands(), 0) << "the recorder needs an analyzer";

    // A short recorder fills and stops itself while the disk is full.
    std::vector<uint8_t> buffer;
    ASSERT_NO_FATAL_FAILURE (fillShortRecorder (p, buffer));

    auto& editor = rig.openEditor();
    rig.blockUserBankWrites();
    editor.timerCallback();

    EXPECT_TRUE (editor.getStatusText().startsWith ("not saved: Cannot write the complete file: ")) << editor.getStatusText();
    EXPECT_TRUE (editor.isEditImported());
    EXPECT_TRUE (editor.doesEnginePlayEdit());
    EXPECT_TRUE (editor.getInfoText().startsWith ("Recorded/Take  (recorded, unsaved)   ")) << editor.getInfoText();
    EXPECT_EQ (editor.getEditedSequence(), p.getCurrentSequence());
    EXPECT_FALSE (rig.button ("Save").isEnabled());
    EXPECT_TRUE (rig.button ("Save Clip As...").isEnabled());

    // Once per take: the next tick leaves it be.
    const auto status = editor.getStatusText();
    editor.timerCallback();
    EXPECT_EQ (editor.getStatusText(), status);

    // With room again the take is saved as a clip.
    rig.fullDisk.reset();
    ASSERT_TRUE (click (rig.button ("Save Clip As...")));
    EXPECT_EQ (rig.ui.prompts.front().prompt.initialText, "Clips/Take");
    rig.ui.answerPrompt (true, "Clips/Take");
    EXPECT_TRUE (editor.getStatusText().startsWith ("saved Clips/Take (")) << editor.getStatusText();
    EXPECT_TRUE (rig.stored ("Clips/Take").isValid());
}

// A take the processor could not save, shown in the editor while the host loads sequences by
// name on a thread of its own (state restores, program changes). Run under ThreadSanitizer too
// (the name holds "Concurrent"), so it needs no display.
TEST (SequenceEditorConcurrent, AnUnsavedTakeIsCopiedWholeWhileTheHostLoadsSequences)
{
    EditorRig rig (true);
    auto& p = *rig.processor;
    ASSERT_GT (p.getAnalyzer().getNumBands(), 0) << "the recorder needs an analyzer";
    rig.addUserSequence ("A", makeSequence (50, 65));
    rig.addUserSequence ("B", makeSequence (100, 129));
    auto& editor = rig.openEditor();
    rig.blockUserBankWrites();

    std::atomic<bool> done { false };
    std::atomic<int> loads { 0 };
    std::thread host ([&]
    {
        for (int i = 0; ! done.load() || loads.load() < 20; ++i)
        {
            p.loadSequence (i % 2 == 0 ? "A" : "B");
            ++loads;
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        std::vector<uint8_t> buffer;
        ASSERT_NO_FATAL_FAILURE (fillShortRecorder (p, buffer));
        editor.timerCallback(); // saving fails: the processor plays the take, the editor shows it

        // Shown, it is the take (rows of 257 bins, 400 hops on the 12.5 ms grid), whole; the
        // host may have loaded a sequence over it first, and then there is nothing to show.
        if (editor.isEditImported())
        {
            const auto& shown = editor.getEditedSequence();
            EXPECT_TRUE (shown.isValid()) << round;
            EXPECT_EQ (shown.bins, 257) << round;
            EXPECT_EQ (shown.frames, 85) << round;
        }
    }

    done = true;
    host.join();
    EXPECT_GE (loads.load(), 20);
}

namespace
{
// A host thread that restores a state and is held inside the restore, with the processor's load
// lock taken and the state's sequence not yet loaded, at its first change of `held`; it goes on
// once let go.
struct HostRestoreHeldInside : private juce::AudioProcessorParameter::Listener
{
    HostRestoreHeldInside (OrvaneAudioProcessor& p, juce::AudioProcessorParameter& held, const juce::MemoryBlock& state)
        : parameter (held)
    {
        // Listening before the restore starts, so that its first change is caught however soon
        // it comes.
        parameter.addListener (this);
        thread = std::thread ([this, &p, state]
        {
            host = std::this_thread::get_id();
            p.setStateInformation (state.getData(), (int) state.getSize());
        });
        arrived = waiting::waitUntil ([this] { return inside.load(); });
    }

    ~HostRestoreHeldInside() override
    {
        letGo = true;
        thread.join();
        parameter.removeListener (this);
    }

    void parameterValueChanged (int, float) override
    {
        if (std::this_thread::get_id() != host.load() || inside.exchange (true))
            return;

        waiting::waitUntil ([this] { return letGo.load(); });
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<std::thread::id> host {};
    std::atomic<bool> inside { false }, letGo { false };
    bool arrived = false;
    std::thread thread;
};
} // namespace

// The editor plays its copy of A. The host restores a state that plays B, on its own thread, and
// is held inside the restore (load lock taken, B not yet loaded) while the user makes an edit:
// the edit sees its copy still playing, then has to wait for the load lock. Once the restore
// is let go it loads B, and the edit, decided before, must not replace it.
TEST (SequenceEditorConcurrent, AnEditDecidedBeforeAHostLoadLeavesTheLoadedSequencePlaying)
{
    const char* edits[] = { "a brush dab", "a trim handle drag", "a loop mode picked" };

    for (const juce::String edit : edits)
    {
        SCOPED_TRACE (edit);
        EditorRig rig;
        auto& p = *rig.processor;
        playSequencesFreely (p);
        auto a = makeSequence (200, 65, 93.75f, 12.5f, 3);
        a.loopMode = 2;
        const auto b = makeSequence (200, 65, 93.75f, 12.5f, 5);
        rig.addUserSequence ("A", a);
        rig.addUserSequence ("B", b);

        // The host's state: B, at another output gain.
        auto& gain = *p.getParameterCache().getParameter (ParamIndex::outputGain);
        ASSERT_TRUE (p.loadSequence ("B"));
        gain.setValueNotifyingHost (0.25f);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        gain.setValueNotifyingHost (0.75f);
        ASSERT_TRUE (p.loadSequence ("A"));

        auto& editor = rig.openEditor();
        editor.selectSequenceByName ("A");
        dragTrimStart (editor.getView(), 4);
        ASSERT_TRUE (editor.doesEnginePlayEdit());

        if (edit == "a brush dab")
        {
            ASSERT_TRUE (click (rig.button ("Brush")));
        }

        bool editWaited = false;
        {
            HostRestoreHeldInside restore (p, gain, state);
            ASSERT_TRUE (restore.arrived);

            // The restore goes on only once the edit below waits for the lock it holds.
            const auto editorThread = kernel_waits::thisTask();
            std::thread watcher ([&]
            {
                // Seen twice in a row: not a passing wait for some other lock.
                int seen = 0;
                editWaited = waiting::waitUntil ([&] { return (seen = kernel_waits::waitsForALock (editorThread) ? seen + 1 : 0) >= 2; });
                restore.letGo = true;
            });

            if (edit == "a brush dab")
            {
                auto& view = editor.getView();
                const auto centre = view.geometry().plotBounds().getCentre().toFloat();
                view.mouseDown (mouseAt (view, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), centre));
                view.mouseUp (mouseAt (view, centre, {}, centre));
            }
            else if (edit == "a trim handle drag")
            {
                dragTrimStart (editor.getView(), 8);
            }
            else
            {
                // What a click on "Loop" calls, without running the message loop: a timer of
                // the parameter tree's would wait on the lock the restore holds, and the wait
                // seen could be that one.
                editor.setLoopMode (1);
            }

            watcher.join();
        }

        EXPECT_TRUE (editWaited) << "the edit never waited for the restore's load lock";
        EXPECT_EQ (p.getCurrentSequenceName(), "B");
        EXPECT_FALSE (p.isSequenceEdited());
        EXPECT_TRUE (p.getCurrentSequence() == b) << "the edited copy of A replaced B";
        EXPECT_FALSE (editor.doesEnginePlayEdit());
        EXPECT_TRUE (editor.isEditDirty());
        EXPECT_FALSE (editor.getEditedSequence() == b);
    }
}

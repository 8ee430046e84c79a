#include "SequenceEditorTestSupport.h"

#include "editor/OrvaneAudioProcessorEditor.h"
#include "sequence_editor/SequenceEditorWindow.h"
#include "support/DesktopInput.h"

using namespace seqtest;

// The sequence editor opened from the main editor's "Edit" in real windows on the test display,
// driven with real X input (xdotool): a click on a row, a drag of the trim start, "Play". The
// suite shares the display with the other "Desktop" suites, which ctest runs one at a time.

namespace
{
using desktop::clickUntil;
using desktop::dragFromTo;
using desktop::retryUntil;

juce::Point<int> screenCentreOf (juce::Component& c) { return c.getScreenBounds().getCentre(); }
} // namespace

TEST (SequenceEditorSmokeDesktop, EditOpensTheWindowAndTheDraggedTrimIsWhatPlays)
{
    // The window manager may take a moment to answer on a loaded machine.
    ASSERT_TRUE (desktop::windowManagerReady())
        << "no window manager on the display: run the tests through scripts/with-display.sh";

    desktop::keepXlibMapped();
    const auto temp = createUniqueTempFolder ("orvane_sequence_smoke");
    {
        ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp.getChildFile ("user"));
        OrvaneAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        setRealValue (processor, "VocSource", 1.0f);
        setRealValue (processor, "SeqSync", 0.0f);
        setRealValue (processor, "SeqSpeed", 1.0f);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi); // the host has started: the sequence is the source

        auto editor = std::make_unique<OrvaneAudioProcessorEditor> (processor);
        ASSERT_TRUE (editor->resourcesLoaded()) << editor->getErrorText();
        juce::DocumentWindow host ("Orvane host", juce::Colours::black, 0);
        host.setUsingNativeTitleBar (true);
        host.setContentNonOwned (editor.get(), true);
        host.setTopLeftPosition (20, 20);
        ASSERT_TRUE (desktop::showAtItsSize (host)) << "the window manager did not show the host at its size";
        ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing() && editor->getPeer() != nullptr; }));

        // "Edit" opens the sequence window, in front.
        juce::Component* edit = nullptr;

        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Edit")
                edit = button;

        ASSERT_NE (edit, nullptr);
        auto windowShows = [&] { return editor->getSequenceWindow() != nullptr && editor->getSequenceWindow()->isShowing(); };

        // A click can be lost while the window manager is still busy with the new window:
        // it is tried again until the window shows.
        ASSERT_TRUE (clickUntil (host, [&] { return screenCentreOf (*edit); }, windowShows));
        auto* window = dynamic_cast<SequenceEditorWindow*> (editor->getSequenceWindow());
        ASSERT_NE (window, nullptr);
        auto& sequences = window->getEditor();
        ASSERT_FALSE (desktop::waitForWindow ("Orvane Sequences").isEmpty()) << "the window manager did not show the window";

        // A click on a row edits that sequence.
        const juce::String name ("Vowels/A E I O U Round");
        const int row = sequences.getSequenceNames().indexOf (name);
        ASSERT_GE (row, 0);
        auto& list = sequences.getListBox();
        const auto rowArea = list.getRowPosition (row, true);
        ASSERT_TRUE (clickUntil (*window, [&] { return list.localPointToGlobal (rowArea.getCentre()); },
                                 [&] { return sequences.getSelectedName() == name; }));
        const int frames = sequences.getEditedSequence().frames;
        ASSERT_EQ (sequences.getEditedSequence().trimStart, 0);

        // The trim start handle dragged a quarter of the way in.
        auto& view = sequences.getView();
        const auto geo = view.geometry();
        const int rulerY = geo.rulerTop() + geo.stripHeight() / 2;
        const juce::Point<int> handle (2, rulerY);
        const juce::Point<int> quarter ((int) std::lround (geo.frameToX (frames / 4.0)), rulerY);
        ASSERT_TRUE (retryUntil ([&] { dragFromTo (view.localPointToGlobal (handle), view.localPointToGlobal (quarter)); },
                                 [&] { return sequences.getEditedSequence().trimStart > 0; }));
        const int trimStart = sequences.getEditedSequence().trimStart;
        EXPECT_NEAR (trimStart, frames / 4, frames / 40 + 1);
        EXPECT_TRUE (sequences.isEditDirty());

        // "Play": the processor plays the trimmed copy, inside its trim.
        auto* play = sequences.findChildWithID ("Play");
        ASSERT_NE (play, nullptr);
        ASSERT_TRUE (clickUntil (*window, [&] { return screenCentreOf (*play); }, [&] { return processor.isSequenceEdited(); }));
        EXPECT_EQ (processor.getCurrentSequence().trimStart, trimStart);

        EXPECT_EQ (sequences.getStatusText(), ""); // no hint to switch the source: it is the sequence

        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            const double position = processor.getAnalyzer().getSequencePosition();
            ASSERT_GE (position, (double) trimStart) << block;
            ASSERT_LT (position, (double) processor.getCurrentSequence().trimEnd) << block;
        }

        EXPECT_TRUE (processor.getAnalyzer().isSequenceSourceActive());

        // What the window looks like now, for a person to see.
        pump (200);
        const auto image = sequences.createComponentSnapshot (sequences.getLocalBounds(), true, 1.0f);
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getSiblingFile ("review").getChildFile ("sequence-editor-desktop.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        // The editor goes with the window open: the window goes with it.
        host.clearContentComponent();
        editor.reset();
        pump (100);
        host.setVisible (false);
    }

    temp.deleteRecursively();
}

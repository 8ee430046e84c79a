/*
 * Tests importing audio files as sequences in the sequence editor. Each case writes a sine WAV, or
 * uses a reader that only declares a length, and drives "Import..." through the stubbed chooser.
 * It pumps the message loop until the background import ends, then checks the status text, button
 * states and the imported sequence's shape. Other cases call the job's `analyse` directly for the
 * length limit, make the worker launch fail, and delete the editor while the worker is still
 * analysing.
 */
#include "SequenceEditorTestSupport.h"

#include "processor/BackgroundWorkers.h"
#include "sequence_editor/SequenceImportJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace seqtest;

namespace
{
// A mono 16-bit WAV of a sine, written by the test.
juce::File writeWav (const juce::File& file, double seconds, double sampleRate = 44100.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), sampleRate, 1, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    out.release(); // the writer owns the stream now

    // Samples to write, e.g. 0.5 s at 44100 Hz gives 22050, written as five full 4096-sample
    // blocks and a final block of 1570.
    const auto total = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> block (1, 4096);

    for (int done = 0; done < total; done += block.getNumSamples())
    {
        // Clamps the last block to the samples still owed, so the file holds exactly `total`
        // samples.
        const int n = std::min (block.getNumSamples(), total - done);

        for (int i = 0; i < n; ++i)
            block.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (done + i) / sampleRate));

        writer->writeFromAudioSampleBuffer (block, 0, n);
    }

    return file;
}

// A reader that declares a length and reads silence: long files are refused by their
// declared length, never by writing or analysing them.
struct DeclaredLengthReader : juce::AudioFormatReader
{
    // No input stream is given: `readSamples` fills zeros itself and never reads one.
    DeclaredLengthReader (juce::int64 samples, double rate) : juce::AudioFormatReader (nullptr, "declared")
    {
        sampleRate = rate;
        lengthInSamples = samples;
        numChannels = 1;
        bitsPerSample = 16;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64, int numSamples) override
    {
        // Null destination channels are skipped; zero bits are silence whether the buffer is read
        // as ints or floats.
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n (destChannels[c] + startOffsetInDestBuffer, numSamples, 0);

        return true;
    }
};

// An editor whose import thread never starts.
struct NoThreadEditor : SequenceEditorComponent
{
    using SequenceEditorComponent::SequenceEditorComponent;
    // Reporting a failed launch exercises the editor's path for a worker that never runs.
    bool launchImportWorker (std::function<void()>) override { return false; }
};

// Picks a file through the editor's "Import..." and its chooser.
void importThroughTheChooser (EditorRig& rig, const juce::Array<juce::File>& answer)
{
    ASSERT_TRUE (click (rig.button ("Import...")));
    ASSERT_EQ (rig.ui.choosers.size(), 1u);
    rig.ui.answerChooser (answer);
}
} // namespace

TEST (SequenceImport, AShortFileBecomesAnUnsavedImportedSequence)
{
    EditorRig rig;
    rig.addUserSequence ("A", makeSequence (40));
    auto& editor = rig.openEditor();
    editor.selectSequenceByName ("A");
    const auto file = writeWav (rig.root.getChildFile ("audio/take one.wav"), 0.5);

    ASSERT_TRUE (click (rig.button ("Import...")));
    ASSERT_EQ (rig.ui.choosers.size(), 1u);
    const auto& request = rig.ui.choosers.front().request;
    EXPECT_EQ (request.title, "Import audio as a sequence");
    EXPECT_EQ (request.patterns, "*.wav;*.mp3;*.flac;*.aif;*.aiff;*.ogg");
    EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (request.initialFileOrDirectory, juce::File());
    EXPECT_TRUE (request.useNativeDialog);
    rig.ui.answerChooser ({ file });

    // While the worker runs, the status names the file and "Import..." stays disabled, so a second
    // import cannot start.
    EXPECT_EQ (editor.getStatusText(), "importing take one.wav...");
    EXPECT_FALSE (rig.button ("Import...").isEnabled());
    // The result is delivered through the message loop, so the loop must be pumped until the
    // editor sees it.
    ASSERT_TRUE (pumpUntil ([&editor] { return ! editor.isImportRunning(); }));

    // 0.5 s at 44.1 kHz: 39 frames of 257 bins.
    EXPECT_TRUE (editor.isEditImported());
    EXPECT_EQ (editor.getEditedSequence().frames, 39);
    EXPECT_EQ (editor.getEditedSequence().bins, 257);
    // The imported sequence is not a library entry, so the name and the list selection are
    // cleared.
    EXPECT_EQ (editor.getSelectedName(), "");
    EXPECT_EQ (editor.getListBox().getNumSelectedRows(), 0);
    EXPECT_TRUE (editor.getInfoText().startsWith ("Imported/take one  (imported, unsaved)   0.49 s, 80 frames/s"))
        << editor.getInfoText();
    EXPECT_EQ (editor.getStatusText(), "imported 0.49 s -- set the trim and loop, then Save Clip As");
    EXPECT_TRUE (rig.button ("Import...").isEnabled());
    EXPECT_FALSE (rig.button ("Save").isEnabled());
    EXPECT_FALSE (rig.button ("Duplicate").isEnabled());
    EXPECT_TRUE (rig.button ("Save Clip As...").isEnabled());

    // Play hands the import over as an edit; the played name stays.
    ASSERT_TRUE (click (rig.button ("Play")));
    // Playing hands the unsaved import to the processor as an edited sequence.
    EXPECT_TRUE (rig.processor->isSequenceEdited());
    EXPECT_EQ (rig.processor->getCurrentSequence(), editor.getEditedSequence());

    // Saving a clip names it after the file.
    ASSERT_TRUE (click (rig.button ("Save Clip As...")));
    // The suggested clip name is "Clips/" plus the file name without its extension.
    EXPECT_EQ (rig.ui.prompts.front().prompt.initialText, "Clips/take one");
    rig.ui.answerPrompt (true, "Clips/take one");
    EXPECT_EQ (editor.getStatusText(), "saved Clips/take one (0.49 s)");
    EXPECT_FALSE (editor.isEditImported());
    EXPECT_EQ (rig.library().getInfo (rig.library().indexOf ("Clips/take one"))->description,
               "Clipped from Imported/take one.");
}

TEST (SequenceImport, AFolderOrACancelledDialogStartsNothing)
{
    EditorRig rig;
    auto& editor = rig.openEditor();
    const auto folder = rig.root.getChildFile ("audio");
    folder.createDirectory();

    // Three answers: none (a cancelled dialog), a folder, and a file that does not exist; none of
    // them may start a worker or set a status.
    for (const auto& answer : { juce::Array<juce::File> {}, juce::Array<juce::File> { folder },
                                juce::Array<juce::File> { folder.getChildFile ("missing.wav") } })
    {
        importThroughTheChooser (rig, answer);
        EXPECT_FALSE (editor.isImportRunning());
        EXPECT_TRUE (rig.button ("Import...").isEnabled());
        EXPECT_EQ (editor.getStatusText(), "");
    }
}

TEST (SequenceImport, FailuresSayWhatWentWrongAndKeepTheEdit)
{
    EditorRig rig;
    rig.addUserSequence ("A", makeSequence (40));
    auto& editor = rig.openEditor();
    editor.selectSequenceByName ("A");
    const auto audio = rig.root.getChildFile ("audio");
    audio.createDirectory();

    struct Case
    {
        juce::File file;
        juce::String status;
    };

    // A text file with a .wav extension, which no audio format reads.
    audio.getChildFile ("notes.wav").replaceWithText ("not audio at all");
    const Case cases[] = {
        { audio.getChildFile ("notes.wav"), "cannot read notes.wav (unsupported format?)" },
        { writeWav (audio.getChildFile ("tiny.wav"), 0.002), "tiny.wav is too short to analyse" },
    };

    for (const auto& c : cases)
    {
        importThroughTheChooser (rig, { c.file });
        ASSERT_TRUE (pumpUntil ([&editor] { return ! editor.isImportRunning(); }));
        EXPECT_EQ (editor.getStatusText(), c.status);
        EXPECT_EQ (editor.getSelectedName(), "A");
        EXPECT_FALSE (editor.isEditImported());
        EXPECT_TRUE (rig.button ("Import...").isEnabled());
    }

    // A result without sequence and without message.
    editor.importFinished ({}, "Imported/x", {});
    EXPECT_EQ (editor.getStatusText(), "import failed");
    EXPECT_EQ (editor.getSelectedName(), "A");
}

TEST (SequenceImport, FilesLongerThanTwentyMinutesAreRefusedByTheirLength)
{
    SequenceEditorComponent::ImportJob job;
    const juce::File file ("/some/where/long take.flac");

    // 1200 × 44100 = 52,920,000 samples is exactly 20 minutes; one sample more must be refused on
    // the declared length alone.
    DeclaredLengthReader tooLong (1200 * 44100 + 1, 44100.0);
    const auto refused = job.analyse (&tooLong, file);
    EXPECT_EQ (refused.error, "long take.flac is longer than 20 minutes -- trim it first");
    EXPECT_FALSE (refused.sequence.isValid());
    // Progress stays at zero because the refusal comes before any frame is analysed.
    EXPECT_EQ (job.progress.load(), 0.0f); // never analysed

    // Exactly 20 minutes goes to the analysis (cancelled here before its first frame).
    job.cancelled = true;
    DeclaredLengthReader twenty (1200 * 44100, 44100.0);
    const auto accepted = job.analyse (&twenty, file);
    EXPECT_EQ (accepted.error, "");
    EXPECT_EQ (accepted.name, "Imported/long take");

    // A null reader gives the unsupported-format message, naming the file.
    const auto unreadable = job.analyse (nullptr, file);
    EXPECT_EQ (unreadable.error, "cannot read long take.flac (unsupported format?)");
}

TEST (SequenceImport, AThreadThatDoesNotStartReleasesTheImport)
{
    EditorRig rig;
    const auto file = writeWav (rig.root.getChildFile ("audio/short.wav"), 0.3);
    // Recorded so the test can check that no background worker is left counted after the failed
    // launch.
    const int workers = orv::BackgroundWorkers::running();
    NoThreadEditor editor (*rig.processor);
    editor.setSize (1180, 600);

    editor.startImport (file);

    EXPECT_FALSE (editor.isImportRunning());
    EXPECT_EQ (editor.getStatusText(), "import failed");
    EXPECT_TRUE (editor.findChildWithID ("Import...")->isEnabled());
    EXPECT_EQ (orv::BackgroundWorkers::running(), workers);
}

TEST (SequenceImport, DeletingTheEditorMidImportConcurrentlyEndsTheWorkerQuietly)
{
    EditorRig rig;
    const auto file = writeWav (rig.root.getChildFile ("audio/long.wav"), 300.0, 22050.0);
    auto& editor = rig.openEditor();

    editor.startImport (file);
    const auto job = editor.getImportJob();
    ASSERT_NE (job, nullptr);
    // Waits until the worker has really begun analysing before the editor goes.
    ASSERT_TRUE (pumpUntil ([&job] { return job->progress.load() > 0.02f; }));

    // Destroying the editor sets the job's `cancelled` flag instead of joining the worker.
    rig.editor.reset(); // never waits for the worker
    EXPECT_TRUE (job->cancelled.load());

    // The worker sees the flag at its next frame and ends without posting; the last
    // processor's wait for workers returns.
    EXPECT_TRUE (orv::BackgroundWorkers::waitForAll (waiting::patientMs));
    EXPECT_LT (job->progress.load(), 1.0f) << "the analysis ended before the editor went: use a longer file";
    // Once the worker has ended, the test's pointer is the only remaining owner of the job.
    EXPECT_EQ (job.use_count(), 1);
    // Pumps the message loop so that any result wrongly posted after cancellation would be
    // delivered now.
    pump (50); // a result posted by mistake would reach a deleted editor here

    // A new editor starts with "Import..." enabled.
    rig.openEditor();
    EXPECT_TRUE (rig.button ("Import...").isEnabled());
}

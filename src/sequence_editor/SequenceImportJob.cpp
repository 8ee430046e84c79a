/*
 * Runs an audio-file import away from the message thread. runImportJob opens the file; analyse
 * refuses unreadable or overlong files, then turns the audio into a Sequence while polling the
 * shared cancel flag and writing progress. deliverImportResult then posts the outcome to the
 * editor on the message thread.
 */
#include "SequenceImportJob.h"

#include "data/AudioFileAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

SequenceEditorComponent::ImportJob::Result SequenceEditorComponent::ImportJob::analyse (juce::AudioFormatReader* reader,
                                                                                        const juce::File& file)
{
    Result result;
    const auto fileName = file.getFileName();

    if (reader == nullptr)
    {
        result.error = "cannot read " + fileName + " (unsupported format?)";
    }
    else if (reader->sampleRate > 0.0 && (double) reader->lengthInSamples / reader->sampleRate > longestSeconds)
    {
        // With longestSeconds at 1200 the text reads "longer than 20 minutes".
        result.error = fileName + " is longer than " + juce::String ((int) (longestSeconds / 60.0)) + " minutes -- trim it first";
    }
    else
    {
        result.sequence = analyseAudioToSequence (*reader, &cancelled, &progress);

        // After a cancel an invalid sequence gets no error text, since nobody reads the result.
        if (! result.sequence.isValid() && ! cancelled.load())
            result.error = fileName + " is too short to analyse";
    }

    // The name is set in every case, including when there is an error.
    result.name = "Imported/" + file.getFileNameWithoutExtension();
    return result;
}

void SequenceEditorComponent::ImportJob::runImportJob (juce::Component::SafePointer<SequenceEditorComponent> editor,
                                                       std::shared_ptr<ImportJob> job, juce::File file)
{
    Result result;
    {
        const auto reader = createAudioFileReader (file);
        result = job->analyse (reader.get(), file);
    } // the reader closes the file here, on this thread

    // Checked after the analysis, so a cancel that arrives during a long analysis still posts
    // nothing.
    if (job->cancelled.load())
        return; // the editor has gone: nobody wants the result

    deliverImportResult (std::move (editor), std::move (result.sequence), result.name, result.error);
}

void SequenceEditorComponent::deliverImportResult (juce::Component::SafePointer<SequenceEditorComponent> editor,
                                                   Sequence sequence, const juce::String& name, const juce::String& error)
{
    // A copyable message for the queue; the editor is only looked at on the message thread.
    auto result = std::make_shared<ImportJob::Result>();
    result->sequence = std::move (sequence);
    result->name = name;
    result->error = error;

    // The SafePointer turns null if the editor is deleted before this message runs, and the result
    // is then dropped.
    juce::MessageManager::callAsync ([editor, result]
                                     {
                                         if (auto* e = editor.getComponent())
                                             e->importFinished (std::move (result->sequence), result->name, result->error);
                                     });
}

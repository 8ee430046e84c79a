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
        result.error = fileName + " is longer than " + juce::String ((int) (longestSeconds / 60.0)) + " minutes -- trim it first";
    }
    else
    {
        result.sequence = analyseAudioToSequence (*reader, &cancelled, &progress);

        if (! result.sequence.isValid() && ! cancelled.load())
            result.error = fileName + " is too short to analyse";
    }

    result.name = "Imported/" + file.getFileNameWithoutExtension();
    return result;
}

void SequenceEditorComponent::ImportJob::runImportJob (juce::Component::SafePointer<SequenceEditorComponent> editor,
                                                       std::shared_ptr<ImportJob> job, juce::File file)
{
    auto result = std::make_shared<Result>();
    {
        const auto reader = createAudioFileReader (file);
        *result = job->analyse (reader.get(), file);
    } // the reader closes the file here, on this thread

    if (job->cancelled.load())
        return; // the editor has gone: nobody wants the result

    // The editor is only looked at on the message thread, where it may have gone meanwhile.
    juce::MessageManager::callAsync ([editor, result]
                                     {
                                         if (auto* e = editor.getComponent())
                                             e->importFinished (std::move (result->sequence), result->name, result->error);
                                     });
}

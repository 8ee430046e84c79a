#pragma once

#include "SequenceEditorComponent.h"

#include <atomic>

namespace juce
{
class AudioFormatReader;
}

// One audio-file import, shared by the editor and its worker thread; each holds a share, and
// the job lives until both have let go. They touch nothing else in common: the worker's
// result travels to the message thread in a posted message.
struct SequenceEditorComponent::ImportJob
{
    std::atomic<bool> cancelled { false };  // set only by the editor's destructor
    std::atomic<float> progress { 0.0f };   // 0 to 1, written by the analysis

    // What an import gives back: a valid sequence, or an error text (none when cancelled).
    struct Result
    {
        Sequence sequence;
        juce::String name, error;
    };

    // Files longer than this are refused before any analysis.
    static constexpr double longestSeconds = 20.0 * 60.0;

    // Reads and analyses a file opened as `reader` (null: it could not be opened) named
    // `fileName` (with extension), polling the job's cancel flag.
    Result analyse (juce::AudioFormatReader* reader, const juce::File& file);

    // The worker thread's body: opens the file, analyses it and, unless cancelled, posts the
    // result to the editor (which may be gone by then: the result is dropped).
    static void runImportJob (juce::Component::SafePointer<SequenceEditorComponent> editor,
                              std::shared_ptr<ImportJob> job, juce::File file);
};

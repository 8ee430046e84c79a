// The processor's sequence operations: the played sequence, its hand-over from the sequence
// editor, recording and the user sequences of the library.

#include "OrvaneAudioProcessor.h"

#include "engine/ModulatorAnalyzer.h"

#include <utility>

bool OrvaneAudioProcessor::loadSequence (const juce::String&) { return false; }

bool OrvaneAudioProcessor::canKeepPlayPosition (const Sequence& replacement) const noexcept
{
    // Only an edit of the sequence already handed over, of the same shape, can go on playing
    // where it is: the bin map and the frame positions still fit it.
    return sequenceEdited
        && analyzer->getSequence() == &currentSequence
        && replacement.frames == currentSequence.frames
        && replacement.bins == currentSequence.bins
        && replacement.binSpacing == currentSequence.binSpacing;
}

void OrvaneAudioProcessor::setSequence (const Sequence& sequence)
{
    if (! sequence.isValid())
        return;

    Sequence copy (sequence);
    {
        const juce::ScopedLock lock (getCallbackLock());
        const bool keep = canKeepPlayPosition (copy);
        std::swap (currentSequence, copy);

        if (! keep)
            analyzer->setSequence (&currentSequence);

        sequenceEdited = true;
    }
    // `copy` now holds the replaced sequence, freed here outside the lock.
}

void OrvaneAudioProcessor::updateSequencePlaySettings (const Sequence& sequence)
{
    if (! sequence.isValid() || ! canKeepPlayPosition (sequence))
    {
        setSequence (sequence);
        return;
    }

    const juce::ScopedLock lock (getCallbackLock());
    currentSequence.trimStart = sequence.trimStart;
    currentSequence.trimEnd = sequence.trimEnd;
    currentSequence.loopStart = sequence.loopStart;
    currentSequence.loopEnd = sequence.loopEnd;
    currentSequence.loopMode = sequence.loopMode;
    currentSequence.flags = sequence.flags;
    currentSequence.beats = sequence.beats;
    currentSequence.framePeriod = sequence.framePeriod;
}

void OrvaneAudioProcessor::refreshSequencePlayback()
{
    const juce::ScopedLock lock (getCallbackLock());
    analyzer->setSequence (currentSequence.isValid() ? &currentSequence : nullptr);
}

void OrvaneAudioProcessor::startRecording()
{
    const int hops = analyzer->hopsForSeconds (60.0);
    std::vector<uint8_t> buffer ((size_t) hops * (size_t) analyzer->getRecordedFrameBins());
    {
        const juce::ScopedLock lock (getCallbackLock());
        analyzer->startRecording (buffer, hops);
    }
    // `buffer` now holds the previous recording's storage, freed here outside the lock.
}

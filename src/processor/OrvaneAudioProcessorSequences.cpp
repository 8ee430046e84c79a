// The processor's sequence operations: the played sequence, its hand-over from the sequence
// editor, recording and the user sequences of the library.

#include "OrvaneAudioProcessor.h"
#include "engine/LoadChange.h"

#include "data/StepSequence.h"
#include "engine/ModulatorAnalyzer.h"
#include "engine/RecordingTake.h"

#include <utility>

namespace
{
// A name in `folder` made of the local date and time, to the second.
juce::String timestampedName (const char* folder)
{
    return juce::String (folder) + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
}
} // namespace

// Every operation here holds the load lock: a restore or program change on the host's thread
// loads sequences too, and each change of the user bank rescans the library it reads.

bool OrvaneAudioProcessor::loadSequence (juce::String name)
{
    const juce::ScopedLock loads (loadLock);
    const int index = sequenceLibrary.indexOf (name);
    const auto* info = sequenceLibrary.getInfo (index);

    if (info == nullptr)
        return false;

    // The played sequence, when it is this one as its bank holds it now, starts again without
    // being read again.
    BuildSource source { { info->bankPath, name }, FileIdentity::of (juce::File (info->bankPath)) };
    const bool playing = source.file.exists && source == sequenceInUse && name == currentSequenceName && ! sequenceEdited;
    Sequence loaded;

    if (! playing && (! sequenceLibrary.readSequence (index, loaded, &source.file) || ! loaded.isValid()))
        return false;

    // The replaced sequence stays with the swap, freed outside the lock.
    swapForAudio ([this, playing, loaded = std::move (loaded)]() mutable
    {
        if (! playing)
            std::swap (currentSequence, loaded);

        analyzer->setSequence (&currentSequence);
    });

    sequenceInUse = source;
    const bool another = name != currentSequenceName;
    sequenceReplaced (name, false);

    // Only another sequence changes what the preset holds (its name).
    if (another && ! LoadChange::isActiveOnThisThread())
        modified.exchange (true);

    return true;
}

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

juce::uint64 OrvaneAudioProcessor::setSequence (const Sequence& sequence)
{
    if (! sequence.isValid())
        return 0;

    Sequence copy (sequence);
    const juce::ScopedLock loads (loadLock);

    presetLoads->underCallbackLock ([&]
    {
        const bool keep = canKeepPlayPosition (copy);
        std::swap (currentSequence, copy);

        if (! keep)
            analyzer->setSequence (&currentSequence);
    });

    // `copy` now holds the replaced sequence, freed outside the lock. The name stays (read under
    // the load lock, which every writer of it holds).
    return sequenceReplaced (currentSequenceName, true);
}

void OrvaneAudioProcessor::updateSequencePlaySettings (const Sequence& sequence)
{
    const juce::ScopedLock loads (loadLock);

    if (! sequence.isValid() || ! canKeepPlayPosition (sequence))
    {
        setSequence (sequence);
        return;
    }

    presetLoads->underCallbackLock ([&]
    {
        currentSequence.trimStart = sequence.trimStart;
        currentSequence.trimEnd = sequence.trimEnd;
        currentSequence.loopStart = sequence.loopStart;
        currentSequence.loopEnd = sequence.loopEnd;
        currentSequence.loopMode = sequence.loopMode;
        currentSequence.flags = sequence.flags;
        currentSequence.beats = sequence.beats;
        currentSequence.framePeriod = sequence.framePeriod;
    });
}

bool OrvaneAudioProcessor::handOverSequence (const Sequence& sequence, bool playSettingsOnly, juce::uint64 seen,
                                             juce::uint64& played)
{
    const juce::ScopedLock loads (loadLock);

    if (sequenceChange != seen || ! sequence.isValid())
        return false;

    if (playSettingsOnly)
        updateSequencePlaySettings (sequence);
    else
        setSequence (sequence);

    played = sequenceChange;
    return true;
}

void OrvaneAudioProcessor::refreshSequencePlayback()
{
    const juce::ScopedLock loads (loadLock);
    presetLoads->underCallbackLock ([this] { analyzer->setSequence (currentSequence.isValid() ? &currentSequence : nullptr); });
}

Sequence OrvaneAudioProcessor::copyEditedSequence (juce::uint64* change) const
{
    // A load on the host's thread (a restore, a program change) replaces it under this lock.
    const juce::ScopedLock loads (loadLock);

    if (! sequenceEdited)
        return {};

    if (change != nullptr)
        *change = sequenceChange;

    return currentSequence;
}

void OrvaneAudioProcessor::startRecording()
{
    const juce::ScopedLock loads (loadLock); // the recording's size follows the prepared rate
    const int hops = analyzer->hopsForSeconds (60.0);
    std::vector<uint8_t> buffer ((size_t) hops * (size_t) analyzer->getRecordedFrameBins());
    presetLoads->underCallbackLock ([&] { analyzer->startRecording (buffer, hops); });
    // `buffer` now holds the previous recording's storage, freed here outside the lock.
}

juce::String OrvaneAudioProcessor::saveRecording (juce::String& error)
{
    const juce::ScopedLock loads (loadLock);
    RecordingTake take;
    presetLoads->underCallbackLock ([&] { take = analyzer->takeRecording(); });

    const auto recorded = buildRecordedSequence (take);
    take = {};

    if (! recorded.isValid())
    {
        error = "nothing was recorded";
        return {};
    }

    auto name = timestampedName ("Recorded/");

    if (! sequenceLibrary.saveUserSequence (name, "Recorded from the live input.", recorded, error))
    {
        // The take is out of the analyser: it plays on as an edited sequence, to be saved again.
        setSequence (recorded);
        return {};
    }

    loadSequence (name);
    return name;
}

juce::String OrvaneAudioProcessor::saveSnapshot (juce::String& error)
{
    const juce::ScopedLock loads (loadLock);
    Sequence snapshot;
    presetLoads->underCallbackLock ([&] { snapshot = analyzer->captureSnapshot(); });

    if (! snapshot.isValid())
    {
        error = "nothing to save";
        return {};
    }

    auto name = timestampedName ("Snapshots/");
    return sequenceLibrary.saveUserSequence (name, "A frozen spectrum.", snapshot, error) ? name : juce::String();
}

bool OrvaneAudioProcessor::buildSequenceFromSnapshots (const juce::StringArray& stepNames, int stepsPerBeat,
                                                       juce::String& name, juce::String& error)
{
    const juce::ScopedLock loads (loadLock);
    std::vector<Sequence> read ((size_t) stepNames.size());
    std::vector<const Sequence*> steps ((size_t) stepNames.size(), nullptr);
    bool anyStep = false;

    for (int j = 0; j < stepNames.size(); ++j)
    {
        const auto& stepName = stepNames[j];

        if (stepName.isEmpty())
            continue; // a rest

        const int index = sequenceLibrary.indexOf (stepName);

        if (index < 0 || ! sequenceLibrary.readSequence (index, read[(size_t) j]))
        {
            error = "cannot read '" + stepName + "'";
            return false;
        }

        steps[(size_t) j] = &read[(size_t) j];
        anyStep = true;
    }

    if (! anyStep)
    {
        error = "every step is a rest";
        return false;
    }

    const auto built = buildStepSequence (steps, stepsPerBeat);
    return sequenceLibrary.saveUserSequence (name, "Built from snapshots, one per step.", built, error);
}

bool OrvaneAudioProcessor::editSequenceInPlace (juce::String name, const Sequence& sequence, juce::String& error)
{
    const juce::ScopedLock loads (loadLock);
    const auto* info = sequenceLibrary.getInfo (sequenceLibrary.indexOf (name));

    if (info == nullptr || info->factory)
    {
        error = "only a user sequence can be edited in place -- duplicate it first";
        return false;
    }

    // One rewrite of the bank: a failed write leaves the old version in place, and the name
    // cannot drift to "name 2" behind a factory sequence of the same name.
    if (! sequenceLibrary.replaceUserSequence (name, sequence, error))
        return false;

    if (currentSequenceName == name)
        loadSequence (name);

    return true;
}

bool OrvaneAudioProcessor::duplicateSequence (juce::String sourceName, juce::String& newName, juce::String& error)
{
    const juce::ScopedLock loads (loadLock);
    return sequenceLibrary.duplicateSequence (sourceName, newName, error);
}

bool OrvaneAudioProcessor::saveUserSequence (juce::String& name, juce::String description, const Sequence& sequence,
                                             juce::String& error)
{
    const juce::ScopedLock loads (loadLock);
    return sequenceLibrary.saveUserSequence (name, description, sequence, error);
}

bool OrvaneAudioProcessor::deleteSequence (juce::String name, juce::String& error)
{
    const juce::ScopedLock loads (loadLock);

    if (! sequenceLibrary.deleteUserSequence (name, error))
        return false;

    // A factory sequence of the same name, hidden until now, takes the deleted one's place.
    if (currentSequenceName != name || loadSequence (name))
        return true;

    Sequence emptied;
    presetLoads->underCallbackLock ([&]
    {
        analyzer->setSequence (nullptr);
        std::swap (currentSequence, emptied);
    });

    sequenceReplaced ({}, false);
    return true; // `emptied` now holds the deleted sequence, freed here outside the lock
}

bool OrvaneAudioProcessor::renameSequence (juce::String oldName, juce::String& newName, juce::String& error)
{
    const juce::ScopedLock loads (loadLock);

    if (! sequenceLibrary.renameUserSequence (oldName, newName, error))
        return false;

    if (currentSequenceName == oldName)
        setCurrentSequenceName (newName);

    refreshSequencePlayback();
    return true;
}

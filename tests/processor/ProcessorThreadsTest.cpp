#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "editor/EqCurveWidget.h"
#include "editor/FxDisplayBinder.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The entry after `current` in a list of names, wrapping; the first when `current` is not in it.
juce::String nextName (const juce::StringArray& names, const juce::String& current)
{
    return names.isEmpty() ? juce::String() : names[(names.indexOf (current) + 1) % names.size()];
}
} // namespace

// What a host and the editor do at once: on the host's thread, state restores, program changes
// and state saves; on the message thread, stepping the analyzer, voice and sequence, rescanning
// the banks, saving and deleting user sequences and reading the names, as the editor's timer
// does; and blocks on the audio thread throughout. Nothing may crash or race (the
// ThreadSanitizer build runs this), and afterwards the voice fits the analyzer.
TEST (ProcessorThreads, ConcurrentRestoresProgramChangesLoadsAndRescans)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 128);
    ASSERT_GT (p.getNumPrograms(), 4);

    // Two states to go back and forth between.
    juce::MemoryBlock first, second;
    p.setCurrentProgram (1);
    p.getStateInformation (first);
    p.setCurrentProgram (3);
    ASSERT_TRUE (p.loadSequence (p.getSequenceLibrary().getInfos().front().name));
    p.getStateInformation (second);

    // Each thread does its share however they are scheduled: the host goes on past its rounds
    // until the message thread has had as many steps.
    std::atomic<bool> done { false };
    std::atomic<int> step { 0 };
    const waiting::Deadline deadline;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        while (! done.load())
        {
            buffer.clear();
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
            midi.clear();
        }
    });

    std::thread host ([&]
    {
        juce::Random random (31);

        for (int round = 0; round < 12 || (step.load() < 12 && ! deadline.passed()); ++round)
        {
            const auto& state = round % 2 == 0 ? first : second;
            p.setStateInformation (state.getData(), (int) state.getSize());
            p.setCurrentProgram (random.nextInt (p.getNumPrograms()));
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            p.getCurrentProgram();
        }

        done = true;
    });

    // The message thread, as the editor's selectors and timer use the processor.
    const Sequence userSequence = [&]
    {
        Sequence s;
        p.getSequenceLibrary().readSequence (0, s);
        return s;
    }();

    while (! done.load())
    {
        const auto& voices = p.getVoiceLibrary();
        juce::StringArray analyzerNames, voiceNames, sequenceNames;

        for (const auto& a : voices.getAnalyzers())
            analyzerNames.add (a.name);

        for (const auto index : voices.getVoicesForAnalyzer (p.getCurrentAnalyzerName()))
            voiceNames.add (voices.getVoices()[(size_t) index].name);

        for (const auto& info : p.getSequenceLibrary().getInfos())
            sequenceNames.add (info.name);

        switch (step++ % 6)
        {
            case 0: p.loadAnalyzer (nextName (analyzerNames, p.getCurrentAnalyzerName())); break;
            case 1: p.loadVoice (nextName (voiceNames, p.getCurrentVoiceName())); break;
            case 2: p.loadSequence (nextName (sequenceNames, p.getCurrentSequenceName())); break;
            case 3: p.rescanLibraries(); break;
            case 4:
            {
                juce::String name = "User/Concurrent", error;
                p.saveUserSequence (name, "made while loading", userSequence, error);
                p.deleteSequence (name, error);
                break;
            }
            default: break;
        }

        // What the editor's timer reads every tick.
        juce::ignoreUnused (p.getCurrentAnalyzerName(), p.getCurrentVoiceName(), p.getCurrentSequenceName(),
                            p.getCurrentPresetName(), p.isPresetModified(), p.isSequenceEdited());
    }

    host.join();
    audio.join();

    EXPECT_GE (step.load(), 12);
    EXPECT_FALSE (p.isLoading());
    const auto voice = p.getVoiceLibrary().findVoice (p.getCurrentVoiceName());
    ASSERT_GE (voice, 0);
    EXPECT_EQ (p.getVoiceLibrary().getVoices()[(size_t) voice].analyzer, p.getCurrentAnalyzerName());
}

// Rescans read the banks holding no lock while user sequences are saved on another thread (each
// save rescans the library in place): however the two meet, a rescan never puts what it read
// before a save over the library that save left, so at the end every saved sequence is listed
// (the ThreadSanitizer build runs this).
TEST (ProcessorThreads, ConcurrentRescansKeepEverySequenceSavedMeanwhile)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    Sequence sequence;
    ASSERT_TRUE (p.getSequenceLibrary().readSequence (0, sequence));

    std::atomic<bool> done { false };
    std::atomic<int> rescans { 0 };

    std::thread rescanning ([&]
    {
        do
        {
            p.rescanLibraries();
            ++rescans;
        } while (! done.load());
    });

    juce::StringArray saved;

    for (int i = 0; i < 24; ++i)
    {
        juce::String name = "Concurrent/Saved " + juce::String (i), error;
        EXPECT_TRUE (p.saveUserSequence (name, "saved while rescanning", sequence, error)) << error;
        saved.add (name);
    }

    done = true;
    rescanning.join();

    for (const auto& name : saved)
        EXPECT_GE (p.getSequenceLibrary().indexOf (name), 0) << name << " is missing after " << rescans.load() << " rescans";
}

// The equaliser display asks for the sample rate on the message thread, 30 times a second,
// while the host prepares the processor again on a thread of its own (a new rate). The display
// sees one of the rates the host gave, and the two threads never race over it (the
// ThreadSanitizer build runs this).
TEST (ProcessorThreads, ConcurrentPreparesWhileTheEqDisplayReadsTheSampleRate)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 128);

    FxDisplayBinder binder (p);
    const auto display = createFxDisplay (binder, "eq_curve");
    auto* eq = dynamic_cast<EqCurveWidget*> (display.get());
    ASSERT_NE (eq, nullptr);

    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int round = 0; round < 20; ++round)
            p.prepareToPlay (round % 2 == 0 ? 96000.0 : 48000.0, 128);

        done = true;
    });

    int reads = 0, strange = 0;

    while (! done.load() || reads < 20)
    {
        const auto rate = eq->responseSampleRate();
        strange += rate == 48000.0 || rate == 96000.0 ? 0 : 1;
        ++reads;
    }

    host.join();
    EXPECT_EQ (strange, 0);
    EXPECT_EQ (eq->responseSampleRate(), 48000.0);
}

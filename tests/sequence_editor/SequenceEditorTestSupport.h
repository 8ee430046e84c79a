#pragma once

#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "data/SequenceLibrary.h"
#include "engine/ModulatorAnalyzer.h"
#include "processor/OrvaneAudioProcessor.h"
#include "sequence_editor/SequenceEditorComponent.h"
#include "support/FakeUiServices.h"
#include "support/ProcessorHarness.h"
#include "support/UniqueTempFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace seqtest
{
// A valid sequence with a recognisable level pattern (never silent).
inline Sequence makeSequence (int frames, int bins = 65, float binSpacing = 93.75f, float framePeriod = 12.5f,
                              int seed = 1)
{
    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = binSpacing;
    s.framePeriod = framePeriod;
    s.levels.resize ((size_t) frames * (size_t) bins);

    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = (std::uint8_t) (1 + (i * 7 + (size_t) seed * 31) % 200);

    s.trimEnd = s.loopEnd = frames;
    return s;
}

// One level byte for every frame and bin.
inline Sequence uniformSequence (int frames, std::uint8_t level, int bins = 65)
{
    auto s = makeSequence (frames, bins);
    std::fill (s.levels.begin(), s.levels.end(), level);
    return s;
}

// Runs the message loop until posted clicks and asynchronous calls have got through, however
// slow the machine, and for at least `ms`.
inline void pump (int ms = 5)
{
    waiting::pumpPosted();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the condition holds (or a generous limit passes).
template <typename Condition>
bool pumpUntil (Condition&& condition, int limitMs = waiting::patientMs)
{
    return waiting::pumpUntil (condition, limitMs);
}

// Clicks a button the way the mouse does (through its posted click), if it is enabled.
inline bool click (juce::Button& button)
{
    if (! button.isEnabled())
        return false;

    button.triggerClick();
    pump();
    return true;
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::Point<float> downPosition = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, clicks, false);
}

// A processor over temporary factory and user folders (the user's sequences in
// "My Sequences"), with the answers to the editor's dialogs, menus and choosers in the test's
// hands, and the editor itself, laid out at its window's size without a window.
struct EditorRig
{
    explicit EditorRig (bool withAnalyzers = false)
        : root (createUniqueTempFolder ("orvane_sequence_editor")),
          roots (root.getChildFile ("factory"), root.getChildFile ("user"))
    {
        if (withAnalyzers)
            juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources/Analyzers")
                .copyDirectoryTo (root.getChildFile ("factory/Analyzers"));

        processor = std::make_unique<OrvaneAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    ~EditorRig()
    {
        fullDisk.reset();
        editor.reset();
        processor.reset();
        root.deleteRecursively();
    }

    SequenceEditorComponent& openEditor()
    {
        editor = std::make_unique<SequenceEditorComponent> (*processor);
        editor->setSize (1180, 600);
        return *editor;
    }

    // Factory sequences go into a bank of the factory folder; the libraries are rescanned.
    void addFactorySequences (const std::vector<std::pair<juce::String, Sequence>>& sequences)
    {
        SequenceLibrary writer;
        writer.rescan ({}, root.getChildFile ("factory"));

        for (const auto& [name, sequence] : sequences)
        {
            auto saved = name;
            juce::String error;
            ASSERT_TRUE (writer.saveUserSequence (saved, "factory " + name, sequence, error)) << error;
        }

        processor->rescanLibraries();
    }

    void addUserSequence (const juce::String& name, const Sequence& sequence)
    {
        auto saved = name;
        juce::String error;
        ASSERT_TRUE (library().saveUserSequence (saved, "user " + name, sequence, error)) << error;
        ASSERT_EQ (saved, name);
    }

    SequenceLibrary& library() { return processor->getSequenceLibrary(); }

    // What the library holds on disk under a name (an empty sequence when nothing).
    Sequence stored (const juce::String& name)
    {
        SequenceLibrary fresh;
        fresh.rescan (root.getChildFile ("factory"), root.getChildFile ("user"));
        Sequence s;
        fresh.readSequence (fresh.indexOf (name), s);
        return s;
    }

    // Makes every rewrite of a bank fail, as a full disk would, until the rig goes.
    void blockUserBankWrites()
    {
        fullDisk = std::make_unique<ScopedFileSizeLimit> (8);
        ASSERT_TRUE (fullDisk->ok);
    }

    juce::Button& button (const juce::String& id)
    {
        auto* b = dynamic_cast<juce::Button*> (editor->findChildWithID (id));
        EXPECT_NE (b, nullptr) << id.toStdString();
        return *b;
    }

    juce::ComboBox& combo (const juce::String& id)
    {
        auto* c = dynamic_cast<juce::ComboBox*> (editor->findChildWithID (id));
        EXPECT_NE (c, nullptr) << id.toStdString();
        return *c;
    }

    // The host prepares the processor again, at another rate.
    void prepare (double newRate)
    {
        rate = newRate;
        processor->prepareToPlay (rate, 512);
    }

    // Runs blocks of silence (the sequence player moves on).
    void run (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int done = 0; done < (int) (seconds * rate); done += 512)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    }

    juce::File root;
    ScopedResourceRoots roots;
    FakeUiServices ui;
    std::unique_ptr<OrvaneAudioProcessor> processor;
    std::unique_ptr<SequenceEditorComponent> editor;
    std::unique_ptr<ScopedFileSizeLimit> fullDisk;
    double rate = 48000.0;
};
} // namespace seqtest

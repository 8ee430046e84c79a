#pragma once

#include "EditorTestSupport.h"

#include "data/DataTestHelpers.h"
#include "data/SharedPresets.h"
#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/SampleBrowserWidget.h"
#include "processor/OrvaneAudioProcessor.h"
#include "support/FakeUiServices.h"

// A processor over small banks of its own and the marker skin, and its editor:
// - analyzers "Modern/Bark 24", "Classic/Studio 16" and "Lab/Deep/Fine 8" (which has no voice);
// - voices "Modern/Bark 24/Soft", "Modern/Bark 24/Precise" (the one chosen at start),
//   "Plain Voice" (of Bark 24, without its prefix) and "Classic/Studio 16/Soft";
// - user sequences "Beta", "Lead/Alpha" and "Snapshots/2026-01-02 10-11-12", in that order.
// Menus and dialogs go to the fake services.
struct MainEditorRig
{
    explicit MainEditorRig (bool withBanks = true, bool withSkin = true)
        : folder ({}, withSkin)
    {
        if (withBanks)
        {
            writeAnalyzerBank (factory ("Analyzers/Test.orv"),
                               { { "Modern/Bark 24", 4 }, { "Classic/Studio 16", 4 }, { "Lab/Deep/Fine 8", 4 } });
            writeVoiceBank (factory ("Voices/Test.orv"),
                            { { "Modern/Bark 24/Soft", "Modern/Bark 24", "Soft", "" },
                              { "Modern/Bark 24/Precise", "Modern/Bark 24", "Precise", "" },
                              { "Plain Voice", "Modern/Bark 24", "Plain", "" },
                              { "Classic/Studio 16/Soft", "Classic/Studio 16", "Soft", "" } });
        }

        processor = std::make_unique<OrvaneAudioProcessor>();

        if (withBanks)
            for (const auto* name : { "Beta", "Lead/Alpha", "Snapshots/2026-01-02 10-11-12" })
                addUserSequence (name);
    }

    ~MainEditorRig()
    {
        editor.reset();
        processor.reset();
    }

    // A file of the factory or user folder, its folder made.
    juce::File factory (const juce::String& path) const { return inFolder ("factory/" + path); }
    juce::File user (const juce::String& path) const { return inFolder ("user/" + path); }

    juce::File inFolder (const juce::String& path) const
    {
        const auto file = folder.root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        return file;
    }

    void addUserSequence (const juce::String& name)
    {
        Sequence s;
        s.frames = 4;
        s.bins = 8;
        s.binSpacing = 100.0f;
        s.framePeriod = 10.0f;
        s.levels.assign (32, 200);
        s.trimEnd = s.loopEnd = 4;

        auto saved = name;
        juce::String error;
        ASSERT_TRUE (processor->getSequenceLibrary().saveUserSequence (saved, "test", s, error)) << error;
        ASSERT_EQ (saved, name);
    }

    // Saves the current state as a preset of the user bank; its bank and preset index.
    std::pair<int, int> addPreset (const juce::String& name, const juce::String& chain = {})
    {
        juce::String error;
        const int bank = processor->ensureDefaultUserBank (error);
        auto values = processor->capturePresetValues();

        if (chain.isNotEmpty())
            values.set ("__FX_CHAIN__", chain);

        EXPECT_TRUE (processor->getPresetStore().addPreset (bank, name, values, error)) << error;
        return { bank, processor->getPresetStore().indexOfPreset (bank, name) };
    }

    OrvaneAudioProcessorEditor& open()
    {
        editor = std::make_unique<OrvaneAudioProcessorEditor> (*processor);
        return *editor;
    }

    // The four selector texts: analyzer, voice, sequence, preset.
    std::array<juce::String, 4> shown() const
    {
        return { editor->getAnalyzerSelect()->getText(), editor->getVoiceSelect()->getText(),
                 editor->getSequenceSelect()->getText(), editor->getPresetSelect()->getText() };
    }

    void setParameter (int index, float normalised)
    {
        processor->getParameterCache().getParameter (index)->setValueNotifyingHost (normalised);
    }

    FakeUiServices ui;
    MarkerSkinFolder folder;
    std::unique_ptr<OrvaneAudioProcessor> processor;
    std::unique_ptr<OrvaneAudioProcessorEditor> editor;
};

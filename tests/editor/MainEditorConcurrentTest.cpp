#include "EditorTestSupport.h"

#include "editor/OrvaneAudioProcessorEditor.h"
#include "editor/SampleBrowserWidget.h"
#include "processor/OrvaneAudioProcessor.h"

#include <atomic>
#include <thread>

// The editor on the message thread while the host restores states and changes programs on a
// thread of its own: the editor's loads, rescans and name reads meet the host's loads. Run
// under ThreadSanitizer too (the name holds "Concurrent"), so it needs no display.

TEST (MainEditorConcurrent, HostRestoresAndProgramChangesWhileTheEditorStepsRescansAndReadsNames)
{
    const auto temp = createUniqueTempFolder ("orvane_editor_concurrent");
    {
        ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp.getChildFile ("user"));
        OrvaneAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        ASSERT_GT (processor.getNumPrograms(), 2);
        ASSERT_GT (processor.getSequenceLibrary().size(), 1);
        ASSERT_GT (processor.getVoiceLibrary().getAnalyzers().size(), (size_t) 1);

        // States with other analyzers, voices and sequences, for the host to restore.
        std::vector<juce::MemoryBlock> states;

        for (int i = 0; i < 3; ++i)
        {
            const auto& analyzers = processor.getVoiceLibrary().getAnalyzers();
            const auto analyzer = analyzers[(size_t) i % analyzers.size()].name;
            ASSERT_TRUE (processor.loadAnalyzer (analyzer));
            const auto sequence = processor.getSequenceLibrary().getInfos()[(size_t) i].name;
            ASSERT_TRUE (processor.loadSequence (sequence));
            states.emplace_back();
            processor.getStateInformation (states.back());
        }

        OrvaneAudioProcessorEditor editor (processor);
        ASSERT_TRUE (editor.resourcesLoaded()) << editor.getErrorText();

        std::atomic<bool> hostDone { false };
        std::thread host ([&]
        {
            for (int round = 0; round < 12; ++round)
            {
                processor.setStateInformation (states[(size_t) round % states.size()].getData(),
                                               (int) states[(size_t) round % states.size()].getSize());
                processor.setCurrentProgram ((round * 5) % processor.getNumPrograms());
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
            }

            hostDone = true;
        });

        int steps = 0;

        while (! hostDone || steps < 12)
        {
            const int delta = steps % 3 == 0 ? -1 : 1;
            editor.stepAnalyzer (delta);
            editor.stepVoice (delta);
            editor.stepSequence (delta);

            if (steps % 4 == 0)
                editor.sequenceMenuChosen (OrvaneAudioProcessorEditor::rescanBanksId);

            editor.timerCallback();
            editor.refreshHeader();
            ++steps;

            // The controls' attachments take the host's parameter changes on this thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        host.join();

        // Both sides ran to the end; the header shows what the processor now holds.
        editor.timerCallback();
        EXPECT_EQ (editor.getAnalyzerSelect()->getText(), processor.getCurrentAnalyzerName());
        EXPECT_FALSE (processor.getCurrentVoiceName().isEmpty());
    }

    temp.deleteRecursively();
}

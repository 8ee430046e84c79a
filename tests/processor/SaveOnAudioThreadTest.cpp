// A state saved on a thread that may not wait for the loading thread (one that processes audio,
// right after asking for a program) agrees with itself: it names the program whose values and
// preset it holds, whether or not the program asked has loaded by then.
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/ProgramValues.h"
#include "support/Waiting.h"

#include "processor/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace save_on_audio_thread_test
{
TEST (SaveOnAnAudioThreadConcurrent, AStateSavedRightAfterAProgramIsAskedNamesTheProgramWhoseValuesItHolds)
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.setCurrentProgram (0); // a preset current from the start
    p.prepareToPlay (48000.0, 256);

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const int asked = 1 + round % (p.getNumPrograms() - 1);
        juce::MemoryBlock saved;

        std::thread audio ([&]
        {
            processLockedBlock (p);
            p.setCurrentProgram (asked);
            p.getStateInformation (saved);
        });
        audio.join();

        const auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (state, nullptr);
        const int named = state->getIntAttribute ("program", -1);
        ASSERT_GE (named, 0);

        OrvaneAudioProcessor reference;
        reference.setCurrentProgram (named);
        EXPECT_EQ (state->getStringAttribute ("presetName"), reference.getCurrentPresetName());

        OrvaneAudioProcessor restored;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (firstDifference (heldValues (restored), heldValues (reference)), "");

        // The next round starts from the program asked, loaded.
        ASSERT_TRUE (waiting::waitUntil ([&] { return p.getCurrentPresetName() == p.getProgramName (asked).fromFirstOccurrenceOf (" / ", false, false); }));
    }
}
} // namespace save_on_audio_thread_test

#include "ValidationHarness.h"
#include "support/HostedPlugin.h"

// The host switches programs (the factory presets, each with its own analyzer, voice,
// sequence and chain) on its message thread while the instance processes.
TEST (ProgramSwitch, EveryProgramWhileProcessingConcurrently)
{
    HostedPlugin hosted (48000.0, 256);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    ASSERT_GT (plugin.getNumPrograms(), 10);
    plugin.prepareToPlay (48000.0, 256);

    BackgroundAudio audio (plugin, 12, false);

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
        {
            plugin.setCurrentProgram (i);
            EXPECT_EQ (plugin.getCurrentProgram(), i);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

    EXPECT_TRUE (audio.finish());
    plugin.releaseResources();
}

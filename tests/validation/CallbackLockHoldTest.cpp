#include "ValidationHarness.h"

// The message and host threads take the callback lock only to swap finished work in:
// program changes, chain edits and state restores keep it well under a millisecond, so the
// audio thread never misses a block for them. (Rescanning the banks holds it throughout, by
// design.)
TEST (CallbackLockHold, ProgramChangesChainEditsAndStateRestoresAreShort)
{
    if (! AudioThreadWatch::isActive())
        GTEST_SKIP() << "no interposers in this build";

    ValidationFolders folders;
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::MemoryBlock state;
    p.getStateInformation (state);

    AudioThreadWatch::watchMutex (&p.getCallbackLock());
    double longest = 0.0;

    auto measure = [&] (const char* what, const std::function<void()>& action)
    {
        // Best of a few: the machine may take the core away at any moment.
        double best = 1.0e9;
        for (int i = 0; i < 5; ++i)
        {
            AudioThreadWatch::reset();
            action();
            best = std::min (best, AudioThreadWatch::longestHoldSeconds());
        }
        EXPECT_LT (best, 1.0e-3) << what;
        longest = std::max (longest, best);
    };

    measure ("restore a state, rebuilding the chain", [&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
    measure ("add an echo", [&] { p.addModule ("Echo"); });
    measure ("remove a module", [&] { p.removeModule (p.getRack().size() - 1); });
    measure ("move a module", [&] { p.moveModule (0, 2); });
    measure ("load a voice", [&] { p.loadVoice (p.getCurrentVoiceName()); });
    measure ("load an analyzer", [&] { p.loadAnalyzer ("Classic/Studio 16"); });

    for (int program = 0; program < p.getNumPrograms(); ++program)
        measure (p.getProgramName (program).toRawUTF8(), [&]
        {
            p.setCurrentProgram (program);
            p.markCurrentPreset (-1, -1);
            p.loadPreset (-1, -1); // no current preset: the next round loads it again
        });

    AudioThreadWatch::watchMutex (nullptr);
    std::printf ("longest callback-lock hold: %.3f ms\n", longest * 1000.0);
}

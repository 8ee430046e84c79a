#include "ValidationHarness.h"

// The message and host threads take the callback lock only to swap finished work in:
// program changes, chain edits and state restores build the new parts before they take it
// and free the old ones after, so the audio thread never waits behind the heap or the disk.
// (Rescanning the banks holds it throughout, by design.) The hold times are printed for
// reading; the benchmarks carry the speed figures.
TEST (CallbackLockHold, ProgramChangesChainEditsAndStateRestoresOnlySwapWorkIn)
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

    auto check = [&] (const char* what, const std::function<void()>& action)
    {
        AudioThreadWatch::reset();
        action();
        EXPECT_EQ (AudioThreadWatch::heapCallsWhileHeld(), 0u) << what;

        if (AudioThreadWatch::heapCallsWhileHeld() > 0)
            AudioThreadWatch::printRecorded (what);

        EXPECT_GT (AudioThreadWatch::longestHoldSeconds(), 0.0) << what << ": the lock was never taken";
        longest = std::max (longest, AudioThreadWatch::longestHoldSeconds());
    };

    check ("restore a state, rebuilding the chain", [&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
    check ("add an echo", [&] { p.addModule ("Echo"); });
    check ("remove a module", [&] { p.removeModule (p.getRack().size() - 1); });
    check ("move a module", [&] { p.moveModule (0, 2); });
    // Another voice of the analyzer; the one playing, asked for again, is not swapped at all.
    const auto anotherVoice = [&]
    {
        const auto& library = p.getVoiceLibrary();

        for (const auto index : library.getVoicesForAnalyzer (p.getCurrentAnalyzerName()))
            if (const auto& name = library.getVoices()[(size_t) index].name; name != p.getCurrentVoiceName())
                return name;

        return juce::String();
    };

    check ("load another voice", [&] { EXPECT_TRUE (p.loadVoice (anotherVoice())); });

    AudioThreadWatch::reset();
    EXPECT_TRUE (p.loadVoice (p.getCurrentVoiceName()));
    EXPECT_EQ (AudioThreadWatch::longestHoldSeconds(), 0.0) << "the voice playing was swapped in again";

    check ("load an analyzer", [&] { p.loadAnalyzer ("Classic/Studio 16"); });

    for (int program = 0; program < p.getNumPrograms(); ++program)
        check (p.getProgramName (program).toRawUTF8(), [&]
        {
            p.setCurrentProgram (program);
            p.markCurrentPreset (-1, -1);
            p.loadPreset (-1, -1); // no current preset: the next round loads it again
        });

    AudioThreadWatch::watchMutex (nullptr);
    std::printf ("longest callback-lock hold: %.3f ms\n", longest * 1000.0);
}

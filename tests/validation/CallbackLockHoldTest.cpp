#include "ValidationHarness.h"
#include "data/DataTestHelpers.h"

#include <chrono>

// The message and host threads take the callback lock only to swap finished work in:
// program changes, chain edits, state restores and rescans of the banks build the new parts
// before they take it and free the old ones after, so the audio thread never waits behind the
// heap or the disk. The hold times are printed for reading; the benchmarks carry the speed
// figures.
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
        EXPECT_EQ (AudioThreadWatch::fileOpensWhileHeld(), 0u) << what;

        if (AudioThreadWatch::heapCallsWhileHeld() + AudioThreadWatch::fileOpensWhileHeld() > 0)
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

// A rescan reads every bank of the factory and user folders. With many user banks of every kind
// it holds the callback lock only for swapping the lists read in: no heap call and no file
// opened while it is held.
TEST (CallbackLockHold, RescanningManyBanksOnlySwapsTheListsIn)
{
    if (! AudioThreadWatch::isActive())
        GTEST_SKIP() << "no interposers in this build";

    ValidationFolders folders;
    const auto user = folders.userRoot.getFile();
    constexpr int banksOfEachKind = 100, itemsPerBank = 8;

    // Banks of analyzers and voices written for the test, and copies of the factory sequences.
    const auto factorySequences = folders.factory.getChildFile ("Sequences/Factory.orv");
    ASSERT_TRUE (factorySequences.existsAsFile());

    for (const auto* kind : { "Analyzers", "Voices", "Sequences" })
        ASSERT_TRUE (user.getChildFile (kind).createDirectory());

    for (int b = 0; b < banksOfEachKind; ++b)
    {
        const auto bank = "Many " + juce::String (b);
        std::vector<std::pair<juce::String, int>> analyzers;
        std::vector<TestVoice> voices;

        for (int i = 0; i < itemsPerBank; ++i)
        {
            const auto analyzer = bank + "/Analyzer " + juce::String (i);
            analyzers.emplace_back (analyzer, 16);
            voices.push_back ({ analyzer + "/Precise", analyzer, "Precise", "ifft_min", 16, 64, 32 });
        }

        writeAnalyzerBank (user.getChildFile ("Analyzers/" + bank + ".orv"), analyzers);
        writeVoiceBank (user.getChildFile ("Voices/" + bank + ".orv"), voices);
        ASSERT_TRUE (factorySequences.copyFileTo (user.getChildFile ("Sequences/" + bank + ".orv")));
    }

    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto factoryBanks = p.getVoiceLibrary().getBanks().size() - 2 * banksOfEachKind;

    AudioThreadWatch::watchMutex (&p.getCallbackLock());
    AudioThreadWatch::reset();
    const auto start = std::chrono::steady_clock::now();
    p.rescanLibraries();
    const std::chrono::duration<double> rescan = std::chrono::steady_clock::now() - start;
    AudioThreadWatch::watchMutex (nullptr);

    // Everything was read again: every bank listed, with every item.
    EXPECT_EQ (p.getVoiceLibrary().getBanks().size(), factoryBanks + 2 * banksOfEachKind);
    EXPECT_GE (p.getVoiceLibrary().findAnalyzer ("Many 99/Analyzer 7"), 0);
    EXPECT_GE (p.getVoiceLibrary().findVoice ("Many 99/Analyzer 7/Precise"), 0);
    EXPECT_EQ (p.getSequenceLibrary().getBanks().size(), 1 + (size_t) banksOfEachKind);
    EXPECT_EQ (p.getSequenceLibrary().getBankIndexOf (0), banksOfEachKind); // a later copy takes the place

    EXPECT_GT (AudioThreadWatch::longestHoldSeconds(), 0.0) << "the lists were not swapped in under the callback lock";
    EXPECT_EQ (AudioThreadWatch::heapCallsWhileHeld(), 0u);
    EXPECT_EQ (AudioThreadWatch::fileOpensWhileHeld(), 0u);

    if (AudioThreadWatch::heapCallsWhileHeld() + AudioThreadWatch::fileOpensWhileHeld() > 0)
        AudioThreadWatch::printRecorded ("rescan");

    std::printf ("rescan of %d banks: %.3f ms, the callback lock held for %.3f ms of it, "
                 "with %llu heap calls and %llu files opened\n",
                 (int) (p.getVoiceLibrary().getBanks().size() + p.getSequenceLibrary().getBanks().size()), rescan.count() * 1000.0,
                 AudioThreadWatch::longestHoldSeconds() * 1000.0,
                 (unsigned long long) AudioThreadWatch::heapCallsWhileHeld(),
                 (unsigned long long) AudioThreadWatch::fileOpensWhileHeld());
}

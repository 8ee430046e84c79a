/*
 * Tests the lifetime of the shared preset store and its first initialisation. acquireSharedPresets
 * gives every caller the same store while any shared_ptr to it lives, and the store is destroyed
 * with the last handle. initialiseOnce scans and makes the default user bank only on its first
 * call. Concurrent callers wait for that first call and then see the finished scan. A processor's
 * store is already initialised once the processor is constructed, and several processors share the
 * store and list its presets as programs.
 */
#include "PresetTestHelpers.h"

#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"

#include <thread>

TEST (PresetStoreLife, OneStoreWhileAnyHandleLives)
{
    // Both handles point at one store, and acquiring it does not initialise it.
    auto first = acquireSharedPresets();
    auto second = acquireSharedPresets();
    EXPECT_EQ (first.get(), second.get());
    EXPECT_FALSE (first->isInitialised());

    // A weak_ptr observes the store without keeping it alive.
    std::weak_ptr<SharedPresets> watch = first;
    first.reset();
    // The remaining handle still keeps the store.
    EXPECT_FALSE (watch.expired());
    second.reset();
    EXPECT_TRUE (watch.expired()); // the last handle destroyed it

    // Threads asking at once all get the same store.
    std::vector<std::shared_ptr<SharedPresets>> got (8);
    std::vector<std::thread> threads;

    // Each thread writes only its own slot, so the vector needs no lock.
    for (auto& g : got)
        threads.emplace_back ([&g] { g = acquireSharedPresets(); });

    for (auto& t : threads)
        t.join();

    for (auto& g : got)
        EXPECT_EQ (g.get(), got[0].get());
}

TEST (PresetStoreLife, InitialisingMakesTheUserFolderAndTheDefaultBank)
{
    TempFolder temp;
    const auto user = temp / "Orvane" / "Presets";
    SharedPresets store;

    // Returns true for the call that did the work. A missing factory folder is no error. The
    // nested user folder is created, and the default bank is written as My_Presets.orv, following
    // fileNameFor.
    EXPECT_TRUE (store.initialiseOnce (temp / "no-factory", user, "My Presets"));
    EXPECT_TRUE (store.isInitialised());
    ASSERT_EQ (store.getNumBanks(), 1);
    EXPECT_EQ (store.getBankName (0), "My Presets");
    EXPECT_EQ (store.getBankPath (0), (user / "My_Presets.orv").getFullPathName());
    EXPECT_EQ (store.getUserFolder(), user);

    // Initialised once: a later call scans nothing.
    writeBankFile (user / "Late.orv", "Late", {});
    // Returns false and keeps the bank list unchanged, even though a new file has appeared.
    EXPECT_FALSE (store.initialiseOnce (temp / "no-factory", user, "My Presets"));
    EXPECT_EQ (store.getNumBanks(), 1);

    // A writable bank present: no default bank is made.
    SharedPresets other;
    const auto user2 = temp / "user2";
    writeBankFile (user2 / "Existing.orv", "Existing", {});
    // initialise is called directly here with no factory folder.
    other.initialise ({}, user2, "My Presets");
    EXPECT_EQ (other.getNumBanks(), 1);
    EXPECT_FALSE ((user2 / "My_Presets.orv").exists());
}

TEST (PresetStoreLife, WithoutAUserFolderNothingIsWrittenAnywhere)
{
    TempFolder temp;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The working directory moves into temp, so any write that resolved an empty path against it
    // would leave a file for the final count to catch.
    temp.folder.setAsCurrentWorkingDirectory();

    SharedPresets store;
    // An empty user folder leaves the store with no banks.
    store.initialise ({}, {}, "My Presets");
    EXPECT_EQ (store.getNumBanks(), 0);

    juce::String error;
    // ensureBank with an empty folder returns -1, and the error ends with the empty path.
    EXPECT_EQ (store.ensureBank ("My Presets", {}, error), -1);
    EXPECT_EQ (error, "Cannot create user presets folder: ");

    const auto source = temp / "x.orv";
    writeBankFile (source, "X", {});
    // importBank refuses when the store has no user folder.
    EXPECT_EQ (store.importBank (source, error), -1);
    EXPECT_EQ (error, "There is no user presets folder to import into.");

    // Restored before counting, so the process keeps its working directory after the test.
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1); // only x.orv
}

TEST (PresetStoreLife, ConcurrentInitialisationRunsOnceAndOthersWaitForIt)
{
    TempFolder temp;
    const auto factory = temp / "factory";

    // Enough banks that the scan takes a while.
    for (int b = 0; b < 40; ++b)
    {
        juce::Array<juce::var> presets;

        for (int p = 0; p < 20; ++p)
            presets.add (presetObject ("P" + juce::String (p), { { "VocAtt", "0.5" } }));

        writeBankFile (factory / ("Bank" + juce::String (b).paddedLeft ('0', 2) + ".orv"), "Bank " + juce::String (b), presets);
    }

    auto store = acquireSharedPresets();
    // Atomic because several threads may increment it at once.
    std::atomic<int> initialisedBy { 0 };
    std::vector<int> banksSeen (6, -1);
    std::vector<std::thread> threads;

    // Six threads race to initialise one store, and each records the bank count it sees as soon as
    // its call returns.
    for (size_t i = 0; i < banksSeen.size(); ++i)
        threads.emplace_back ([&, i]
                              {
                                  // Only one call returns true. The others must block until the
                                  // scan ends, or they would record a partial count.
                                  if (store->initialiseOnce (factory, temp / "user", "My Presets"))
                                      ++initialisedBy;

                                  banksSeen[i] = store->getNumBanks();
                              });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (initialisedBy.load(), 1);

    for (const int seen : banksSeen)
        EXPECT_EQ (seen, 41); // 40 factory banks and the default bank
}

TEST (PresetStoreLife, ProcessorsShareTheStoreAndListItsPresetsAsPrograms)
{
    TempFolder temp;
    const auto factoryRoot = temp / "factory", userRoot = temp / "user";
    writeBankFile (factoryRoot / "Presets" / "Factory.orv", "Factory", { presetObject ("A", {}), presetObject ("B", {}) });
    // The processor's resource roots point at the temp folders while roots lives, and factory
    // banks are read from a Presets subfolder of the factory root.
    const ScopedResourceRoots roots (factoryRoot, userRoot);

    // Constructing the processor initialises the shared store: the factory bank is listed and the
    // default user bank is created.
    auto first = std::make_unique<OrvaneAudioProcessor>();
    auto& store = first->getPresetStore();
    EXPECT_TRUE (store.isInitialised());
    ASSERT_EQ (store.getNumBanks(), 2);
    EXPECT_EQ (store.getBankName (1), "My Presets");
    EXPECT_TRUE ((userRoot / "Presets" / "My_Presets.orv").existsAsFile());

    // Programs list presets across banks as "bank / preset". The default bank is empty, so only
    // the two factory presets appear.
    EXPECT_EQ (first->getNumPrograms(), 2);
    EXPECT_EQ (first->getProgramName (0), "Factory / A");
    EXPECT_EQ (first->getProgramName (1), "Factory / B");

    // A second instance sees the first one's banks, including banks added since.
    juce::String error;
    // ensureUserBank creates Extra and returns its index. ensureDefaultUserBank then finds My
    // Presets already at index 1 rather than making another.
    const int extra = first->ensureUserBank ("Extra", error);
    ASSERT_GE (extra, 0) << error;
    EXPECT_EQ (first->ensureDefaultUserBank (error), 1);
    EXPECT_TRUE ((userRoot / "Presets" / "Extra.orv").existsAsFile());
    ASSERT_TRUE (store.addPreset (extra, "Mine", {}, error)) << error;

    // The second processor gets the very same store, and its programs include the preset added
    // through the first.
    OrvaneAudioProcessor second;
    EXPECT_EQ (&second.getPresetStore(), &store);
    EXPECT_EQ (second.getNumPrograms(), 3);
    EXPECT_EQ (second.getProgramName (2), "Extra / Mine");

    // The last instance to go takes the store with it.
    const auto* address = &store;
    // Destroying the first processor leaves the store alive, because the second still holds it.
    first.reset();
    EXPECT_EQ (&second.getPresetStore(), address);
}

TEST (PresetStoreLife, ProcessorWithNoPresetsHasOneProgram)
{
    TempFolder temp;
    const ScopedResourceRoots roots (temp / "factory", temp / "user");
    OrvaneAudioProcessor p;
    // With no presets the processor still reports one program, and its name is empty.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "");
}

#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <atomic>
#include <thread>

namespace
{
// The factory banks of the bundle (analyzers, voices, sequences and the factory presets) and a
// user bank "Test Bank" made for these tests, seen by a new processor.
struct PresetHostFixture : ::testing::Test
{
    PresetHostFixture()
    {
        writeBankFile (temp / "user" / "Presets" / "Test_Bank.orv", "Test Bank",
                       { preset ("Plain", paramsObject ({ { "FilterCut", "0.3" },
                                                          { "MpeEnable", "1" },
                                                          { "__FX_CHAIN__", "Echo,,Reverb" },
                                                          { "__ANALYZER__", "Classic/Studio 16" },
                                                          { "__VOICE__", "Classic/Studio 16/Punch" },
                                                          { "__SEQUENCE__", "Vowels/Ooh Aah" } })),
                         preset ("Values", paramsObject ({ { "OutputGain", "loud" },
                                                           { "FilterCut", "nan" },
                                                           { "FilterRes", "inf" },
                                                           { "VocShift", "-inf" },
                                                           { "AmpEnvS", "1e300" },
                                                           { "NumVoices", "3.6" },
                                                           { "VibAmt", "7.5" },
                                                           { "Glide", "-2" },
                                                           { "OscTuneFine", "" },
                                                           { "EchoFeedback", 0.75 },
                                                           { "__FX_CHAIN__", "Limiter" } })),
                         preset ("No Chain", paramsObject ({})),
                         jsonObject ({ { "name", "No Params" } }),
                         preset ("Unknown Voice", paramsObject ({ { "__VOICE__", "Nowhere/Voice" },
                                                                  { "__FX_CHAIN__", "Reverb" } })) });
        processor = std::make_unique<OrvaneAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    std::pair<int, int> locate (const juce::String& name) const
    {
        return processor->getPresetStore().locatePreset ("Test Bank", name);
    }

    bool load (const juce::String& name)
    {
        const auto [bank, index] = locate (name);
        return processor->loadPreset (bank, index);
    }

    float real (const char* id) const
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    float defaultOf (const char* id) const
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        return p->convertFrom0to1 (p->getDefaultValue());
    }

    TempFolder temp;
    ScopedResourceRoots roots { bundleResources(), temp / "user" };
    std::unique_ptr<OrvaneAudioProcessor> processor;
};

// Records what the processor reports while its parameters change and when it tells the host, on
// whichever threads a load and a restore tell their listeners.
struct ChangeWatch : juce::AudioProcessorListener
{
    explicit ChangeWatch (OrvaneAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ChangeWatch() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++parameterChanges;

        if (processor.isPresetModified())
            modifiedSeen = true;

        if (! processor.isLoading())
            notLoadingSeen = true;

        if (onParameterChange)
            onParameterChange();
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        const std::lock_guard<std::mutex> hold (changesLock);
        changes.push_back (details);
        loadingWhenTold = processor.isLoading();
    }

    OrvaneAudioProcessor& processor;
    std::atomic<int> parameterChanges { 0 };
    std::atomic<bool> modifiedSeen { false }, notLoadingSeen { false }, loadingWhenTold { false };
    std::mutex changesLock;
    std::vector<ChangeDetails> changes;
    std::function<void()> onParameterChange;
};
} // namespace

TEST_F (PresetHostFixture, LoadingAppliesTheChainTheParametersAndTheNamesButNotTheMpeSwitch)
{
    auto& p = *processor;
    setRealValue (p, "VocAtt", 40.0f);
    setRealValue (p, "MpeEnable", 0.0f);
    ASSERT_TRUE (p.isPresetModified());

    ASSERT_TRUE (load ("Plain"));

    EXPECT_EQ (p.getFxChainString(), "Echo,Reverb"); // the empty piece dropped
    EXPECT_NEAR (real ("FilterCut"), 0.3f, 1e-5f);
    EXPECT_NEAR (real ("VocAtt"), defaultOf ("VocAtt"), 1e-4f); // not in the preset: its default
    EXPECT_EQ (real ("MpeEnable"), 0.0f);                        // the preset says 1: left alone
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Classic/Studio 16");
    EXPECT_EQ (p.getCurrentVoiceName(), "Classic/Studio 16/Punch");
    EXPECT_EQ (p.getCurrentSequenceName(), "Vowels/Ooh Aah");

    EXPECT_EQ (p.getCurrentBankName(), "Test Bank");
    EXPECT_EQ (p.getCurrentPresetName(), "Plain");
    EXPECT_EQ (std::make_pair (p.getCurrentBankIndex(), p.getCurrentPresetIndex()), locate ("Plain"));
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_FALSE (p.isLoading());

    // Every value reached the engine with the load, not only at the next block.
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (p.getParameterCache().getLastSent (i), p.getParameterCache().getParameter (i)->getValue()) << i;
}

TEST_F (PresetHostFixture, StoredTextsAreReadAsNumbersSnappedToTheRangeAndNonFiniteOnesAsMissing)
{
    ASSERT_TRUE (load ("Values"));

    struct Case { const char* id; const char* stored; float expected; };
    const Case cases[] = {
        { "OutputGain", "loud", 0.001f },            // no number: 0, snapped to the minimum
        { "FilterCut", "nan", defaultOf ("FilterCut") },
        { "FilterRes", "inf", defaultOf ("FilterRes") },
        { "VocShift", "-inf", defaultOf ("VocShift") },
        { "AmpEnvS", "1e300", 1.0f },                // finite, far above the range: its end
        { "NumVoices", "3.6", 4.0f },                // whole-number parameter: the nearest
        { "VibAmt", "7.5", 7.5f },
        { "Glide", "-2", 0.0f },
        { "OscTuneFine", "", 0.0f },
        { "EchoFeedback", "0.75 (a JSON number)", 0.75f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (real (c.id), c.expected, 1e-4f) << c.id << " stored as " << c.stored;
}

TEST_F (PresetHostFixture, LoadsThatCannotBeDoneChangeNothing)
{
    auto& p = *processor;
    ASSERT_TRUE (load ("Plain"));
    setRealValue (p, "FilterRes", 0.7f);
    const auto chain = p.getFxChainString();
    const auto [bank, plain] = locate ("Plain");
    const int count = p.getPresetStore().getPresetCount (bank);

    for (const auto& [b, i] : { std::make_pair (bank, count), std::make_pair (p.getPresetStore().getNumBanks(), 0),
                                locate ("No Params") })
    {
        EXPECT_FALSE (p.loadPreset (b, i)) << b << ", " << i;
        EXPECT_EQ (p.getCurrentPresetName(), "Plain");
        EXPECT_EQ (p.getCurrentPresetIndex(), plain);
        EXPECT_TRUE (p.isPresetModified());
        EXPECT_FALSE (p.isLoading());
        EXPECT_NEAR (real ("FilterRes"), 0.7f, 1e-6f);
        EXPECT_EQ (p.getFxChainString(), chain);
    }

    // A negative index clears the current preset and its modified flag, and nothing else.
    EXPECT_TRUE (p.loadPreset (-1, 0));
    EXPECT_EQ (p.getCurrentBankIndex(), -1);
    EXPECT_EQ (p.getCurrentPresetName(), "");
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_NEAR (real ("FilterRes"), 0.7f, 1e-6f);
}

TEST_F (PresetHostFixture, NoChainLeavesAnEmptyChainAndUnknownNamesKeepTheCurrentOnes)
{
    auto& p = *processor;
    ASSERT_TRUE (load ("Plain"));

    ASSERT_TRUE (load ("No Chain"));
    EXPECT_EQ (p.getFxChainString(), "");
    EXPECT_EQ (p.getCurrentVoiceName(), "Classic/Studio 16/Punch"); // no names: all kept

    ASSERT_TRUE (load ("Unknown Voice"));
    EXPECT_EQ (p.getFxChainString(), "Reverb");
    EXPECT_EQ (p.getCurrentVoiceName(), "Classic/Studio 16/Punch");
    EXPECT_EQ (p.getCurrentPresetName(), "Unknown Voice");
    EXPECT_FALSE (p.isPresetModified());
}

TEST_F (PresetHostFixture, TheModifiedFlagFollowsEveryChangeOutsideALoad)
{
    auto& p = *processor;
    ASSERT_TRUE (load ("No Chain"));
    ASSERT_FALSE (p.isPresetModified());
    {
        ChangeWatch watch (p);
        ASSERT_TRUE (load ("Plain"));
        EXPECT_GE (watch.parameterChanges.load(), kNumParameters - 1); // every parameter but the MPE switch is set
        EXPECT_FALSE (watch.modifiedSeen);
        EXPECT_FALSE (watch.notLoadingSeen);

        // The host hears of the new program once the load is over, and of nothing else.
        ASSERT_EQ (watch.changes.size(), 1u);
        EXPECT_TRUE (watch.changes[0].programChanged);
        EXPECT_FALSE (watch.changes[0].parameterInfoChanged || watch.changes[0].latencyChanged
                      || watch.changes[0].nonParameterStateChanged);
        EXPECT_FALSE (watch.loadingWhenTold);
    }
    EXPECT_FALSE (p.isPresetModified());

    setRealValue (p, "FilterCut", 0.5f);
    EXPECT_TRUE (p.isPresetModified());

    const auto [bank, plain] = locate ("Plain");
    p.markCurrentPreset (bank, plain);
    EXPECT_FALSE (p.isPresetModified());
    ASSERT_TRUE (p.loadVoice ("Classic/Studio 16/Precise"));
    EXPECT_TRUE (p.isPresetModified());

    ASSERT_TRUE (load ("Plain"));
    ASSERT_TRUE (p.loadSequence ("Rhythm/Vowel Steps"));
    EXPECT_TRUE (p.isPresetModified());

    ASSERT_TRUE (load ("Plain"));
    ASSERT_TRUE (p.loadAnalyzer ("Modern/Bark 24"));
    EXPECT_TRUE (p.isPresetModified());

    // Naming the current preset (as a state restore does) leaves the flag as it is.
    p.setCurrentPresetByName ("Test Bank", "No Chain");
    EXPECT_TRUE (p.isPresetModified());
    EXPECT_EQ (p.getCurrentPresetIndex(), locate ("No Chain").second);
}

TEST_F (PresetHostFixture, SteppingWrapsAroundEveryBank)
{
    auto& p = *processor;
    auto& store = p.getPresetStore();
    const int lastBank = store.getNumBanks() - 1;
    ASSERT_EQ (store.getBankName (lastBank), "Test Bank");
    const int lastPreset = store.getPresetCount (lastBank) - 1;

    // With no current preset, back goes to the very last and forward to the very first.
    ASSERT_TRUE (p.stepPreset (-1));
    EXPECT_EQ (std::make_pair (p.getCurrentBankIndex(), p.getCurrentPresetIndex()), std::make_pair (lastBank, lastPreset));
    ASSERT_TRUE (p.stepPreset (+1));
    EXPECT_EQ (std::make_pair (p.getCurrentBankIndex(), p.getCurrentPresetIndex()), std::make_pair (0, 0));
    ASSERT_TRUE (p.stepPreset (-1));
    EXPECT_EQ (std::make_pair (p.getCurrentBankIndex(), p.getCurrentPresetIndex()), std::make_pair (lastBank, lastPreset));

    ASSERT_TRUE (p.loadPreset (-1, -1));
    ASSERT_TRUE (p.stepPreset (+1));
    EXPECT_EQ (std::make_pair (p.getCurrentBankIndex(), p.getCurrentPresetIndex()), std::make_pair (0, 0));

    // Across the end of one bank into the next.
    const int firstBankLast = store.getPresetCount (0) - 1;
    ASSERT_TRUE (p.loadPreset (0, firstBankLast));
    ASSERT_TRUE (p.stepPreset (+1));
    EXPECT_EQ (std::make_pair (p.getCurrentBankIndex(), p.getCurrentPresetIndex()), std::make_pair (1, 0));
}

TEST (PresetHost, SteppingAnEmptyStoreLoadsNothing)
{
    TempFolder temp;
    const ScopedResourceRoots roots (temp / "factory", temp / "user");
    OrvaneAudioProcessor p;
    EXPECT_FALSE (p.stepPreset (+1));
    EXPECT_FALSE (p.stepPreset (-1));
    EXPECT_EQ (p.getCurrentPresetName(), "");
}

TEST_F (PresetHostFixture, SavedValuesLoadBackIntoAnotherInstance)
{
    auto& p = *processor;
    ASSERT_TRUE (p.loadAnalyzer ("Classic/Pedal 14"));
    ASSERT_TRUE (p.loadVoice ("Classic/Pedal 14/Punch"));
    ASSERT_TRUE (p.loadSequence ("Sweeps/Formant Rise"));
    p.removeModule (0);
    p.addModule ("Vowel");
    setRealValue (p, "OscTone", 0.25f);
    setRealValue (p, "NumVoices", 5.0f);
    setRealValue (p, "EchoFreeL", 1.75f);
    setRealValue (p, "MpeEnable", 0.0f);

    const auto values = p.capturePresetValues();
    EXPECT_EQ (values.size(), kNumParameters + 5);
    EXPECT_EQ (values["MpeEnable"], "0");
    EXPECT_EQ (values["NumVoices"], "5");
    EXPECT_EQ (values["OscTone"], "0.25");
    EXPECT_EQ (values["__ANALYZER__"], "Classic/Pedal 14");
    EXPECT_EQ (values["__VOICE__"], "Classic/Pedal 14/Punch");
    EXPECT_EQ (values["__SEQUENCE__"], "Sweeps/Formant Rise");
    EXPECT_EQ (values["__FX_CHAIN__"], "Echo,Reverb,Compressor,Limiter,Vowel");
    EXPECT_EQ (values["__FORMAT_VERSION__"], "1");

    // Saved as the preset browser saves: into the default user bank, marked current unloaded.
    juce::String error;
    const int bank = p.ensureDefaultUserBank (error);
    ASSERT_GE (bank, 0) << error;
    EXPECT_EQ (p.getPresetStore().getBankName (bank), "My Presets");
    ASSERT_TRUE (p.getPresetStore().addPreset (bank, "Saved", values, error)) << error;
    p.markCurrentPreset (bank, 0);
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_EQ (p.getCurrentPresetName(), "Saved");

    OrvaneAudioProcessor other;
    ASSERT_TRUE (other.loadPreset (bank, 0));
    auto otherValues = other.capturePresetValues();
    EXPECT_EQ (otherValues["MpeEnable"], "1"); // never taken from a preset
    otherValues.set ("MpeEnable", "0");
    EXPECT_EQ (otherValues.getDescription(), values.getDescription());
}

TEST_F (PresetHostFixture, TheCurrentPresetIsHeldByNames)
{
    auto& p = *processor;
    auto& store = p.getPresetStore();
    ASSERT_TRUE (load ("Unknown Voice"));
    const auto [bank, index] = locate ("Unknown Voice");

    // Presets before it go: its index follows.
    juce::String error;
    ASSERT_TRUE (store.deletePreset (bank, 0, error)) << error;
    EXPECT_EQ (p.getCurrentPresetIndex(), index - 1);

    // Its bank renamed: no longer found, though the names stay as they were.
    ASSERT_TRUE (store.renameBank (bank, "Renamed", error)) << error;
    EXPECT_EQ (p.getCurrentBankIndex(), -1);
    EXPECT_EQ (p.getCurrentPresetIndex(), -1);
    EXPECT_EQ (p.getCurrentBankName(), "Test Bank");
    EXPECT_EQ (p.getCurrentPresetName(), "Unknown Voice");
}

TEST_F (PresetHostFixture, SelectingAProgramLoadsItsPresetWhereverTheStoreHoldsItNow)
{
    auto& p = *processor;
    auto& store = p.getPresetStore();
    const int noChain = programNamed (p, "Test Bank / No Chain");
    const int plain = programNamed (p, "Test Bank / Plain");
    ASSERT_GE (noChain, 0);
    ASSERT_GE (plain, 0);
    EXPECT_EQ (p.getNumPrograms(), store.getPresetCount (0) + store.getPresetCount (1));

    p.setCurrentProgram (noChain);
    EXPECT_EQ (p.getCurrentPresetName(), "No Chain");
    EXPECT_EQ (p.getCurrentProgram(), noChain);

    // Selecting the current program again does not load it again.
    setRealValue (p, "FilterCut", 0.2f);
    p.setCurrentProgram (noChain);
    EXPECT_TRUE (p.isPresetModified());

    // The list is not rebuilt, but its presets are found by name: "Plain" is no longer first.
    juce::String error;
    const auto [bank, first] = locate ("Plain");
    ASSERT_TRUE (store.renamePreset (bank, first, "Moved/Plain", error)) << error;
    ASSERT_TRUE (store.copyPreset (bank, locate ("Values").second, bank, "Plain", error)) << error;
    p.setCurrentProgram (plain);
    EXPECT_EQ (p.getCurrentPresetName(), "Plain");
    EXPECT_EQ (p.getCurrentPresetIndex(), locate ("Plain").second);
    EXPECT_EQ (p.getFxChainString(), "Limiter"); // the copy of "Values" now named "Plain"

    // A program whose preset is gone, or out of range, is ignored.
    ASSERT_TRUE (store.deletePreset (bank, locate ("No Chain").second, error)) << error;
    p.setCurrentProgram (noChain);
    p.setCurrentProgram (p.getNumPrograms());
    EXPECT_EQ (p.getCurrentPresetName(), "Plain");
}

// Loads asked while a load tells its listeners, from a listener on its thread and from another
// thread, are neither refused nor waited for: they are made after it. A state restore made after
// them wins over them.
TEST_F (PresetHostFixture, LoadsAskedWhileALoadTellsItsListenersAreMadeAfterIt)
{
    auto& p = *processor;
    juce::MemoryBlock state;
    ASSERT_TRUE (load ("No Chain"));
    p.getStateInformation (state); // names "No Chain" current

    for (const bool restoreAfterwards : { false, true })
    {
        SCOPED_TRACE (restoreAfterwards ? "a restore after them" : "no restore");
        ASSERT_TRUE (load ("No Chain"));
        ChangeWatch watch (p);
        bool nestedLoad = false, otherThreadLoad = false;
        std::atomic<bool> started { false }, restoreDone { false };
        std::thread restorer;

        watch.onParameterChange = [&]
        {
            if (started.exchange (true))
                return; // only at the first change of the load

            nestedLoad = load ("Plain"); // the same thread, from a listener
            std::thread ([&] { otherThreadLoad = load ("Plain"); }).join();
            EXPECT_NE (p.getCurrentPresetName(), "Plain") << "made inside the load";

            if (restoreAfterwards)
                restorer = std::thread ([&]
                {
                    p.setStateInformation (state.getData(), (int) state.getSize());
                    restoreDone = true;
                });
        };

        ASSERT_TRUE (load ("Unknown Voice"));

        if (restorer.joinable())
            restorer.join();

        EXPECT_TRUE (nestedLoad) << "asked";
        EXPECT_TRUE (otherThreadLoad) << "asked";
        EXPECT_EQ (restoreDone.load(), restoreAfterwards);

        // Prepared, the loading thread makes what was put off.
        const juce::String last = restoreAfterwards ? "No Chain" : "Plain";
        EXPECT_TRUE (waiting::waitUntil ([&]
        {
            return ! p.isLoading() && ! p.getPresetLoads().isLoaderBusy() && p.getCurrentPresetName() == last;
        })) << p.getCurrentPresetName();
    }
}

// With no listed preset current, the program a host sees is only what the state recorded: a
// restore puts it back, whatever program was selected meanwhile. States without it keep the
// program found last, as before.
TEST_F (PresetHostFixture, AStateRestoreBringsBackTheProgramTheHostSaw)
{
    auto& p = *processor;
    const int plain = programNamed (p, "Test Bank / Plain");
    ASSERT_GT (plain, 0);
    ASSERT_EQ (p.getCurrentProgram(), 0); // nothing current yet

    juce::MemoryBlock fresh;
    p.getStateInformation (fresh);
    auto tree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) fresh.getSize()));
    EXPECT_EQ ((int) tree["program"], 0);

    struct Case { const char* what; juce::var program; int expected; };
    const Case cases[] = {
        { "recorded", 0, 0 },
        { "from before the key", {}, plain },
        { "out of range", p.getNumPrograms(), plain },
        { "negative", -1, plain },
        { "no whole number", "2.5", plain },
    };

    for (const auto& c : cases)
    {
        p.setCurrentProgram (plain);
        ASSERT_EQ (p.getCurrentProgram(), plain);

        if (c.program.isVoid())
            tree.removeProperty ("program", nullptr);
        else
            tree.setProperty ("program", c.program, nullptr);

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (p.getCurrentPresetName(), "") << c.what;
        EXPECT_EQ (p.getCurrentProgram(), c.expected) << c.what;
    }

    // With a listed preset current, the state's preset decides.
    ASSERT_TRUE (load ("Plain"));
    juce::MemoryBlock withPreset;
    p.getStateInformation (withPreset);
    p.setCurrentProgram (0);
    p.setStateInformation (withPreset.getData(), (int) withPreset.getSize());
    EXPECT_EQ (p.getCurrentProgram(), plain);
}

// A preset load or state restore that makes new modules must not let a block hear them in
// the state they were made in (an Echo the preset switches off, heard until the values come):
// whenever a block runs, each Echo of the chain is as the values last sent say.
TEST (PresetHost, ConcurrentBlocksNeverHearANewModuleBeforeItsValues)
{
    TempFolder temp;
    writeBankFile (temp / "user" / "Presets" / "Swap.orv", "Swap",
                   { preset ("Echo Off", paramsObject ({ { "EchoEnable", "0" },
                                                         { "__FX_CHAIN__", "Echo" },
                                                         { "__ANALYZER__", "Classic/Studio 16" } })),
                     preset ("Reverb", paramsObject ({ { "__FX_CHAIN__", "Reverb" },
                                                       { "__ANALYZER__", "Modern/Bark 24" } })) });
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 32);
    const int echoEnable = p.getValueTreeState().getParameter ("EchoEnable")->getParameterIndex();
    const auto [bank, echoOff] = p.getPresetStore().locatePreset ("Swap", "Echo Off");
    const int reverb = p.getPresetStore().locatePreset ("Swap", "Reverb").second;
    ASSERT_GE (echoOff, 0);
    ASSERT_GE (reverb, 0);

    juce::MemoryBlock echoState, reverbState;
    ASSERT_TRUE (p.loadPreset (bank, echoOff));
    p.getStateInformation (echoState);
    ASSERT_TRUE (p.loadPreset (bank, reverb));
    p.getStateInformation (reverbState);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, unsent { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;

        while (! done.load())
        {
            buffer.clear();
            const juce::ScopedLock lock (p.getCallbackLock());
            p.processBlock (buffer, midi);
            ++blocks;
            const bool on = p.getParameterCache().getLastSent (echoEnable) > 0.5f;

            for (int i = 0; i < p.getRack().size(); ++i)
                if (auto* module = p.getRack().getModule (i); juce::String (module->getName()) == "Echo" && module->isEnabled() != on)
                    ++unsent;
        }
    });

    // Ten rounds at least, and on until blocks have run among them, however the threads are
    // scheduled (the second block after the rounds began started after they did).
    const int blocksBefore = blocks.load();
    const waiting::Deadline deadline;

    for (int round = 0; round < 10 || (blocks.load() < blocksBefore + 2 && ! deadline.passed()); ++round)
    {
        ASSERT_TRUE (p.loadPreset (bank, echoOff));
        ASSERT_TRUE (p.loadPreset (bank, reverb));
        p.setStateInformation (echoState.getData(), (int) echoState.getSize());
        p.setStateInformation (reverbState.getData(), (int) reverbState.getSize());
    }

    done = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (unsent.load(), 0);
}

// A copy of the echo's linked time that another thread is making when a preset load or a state
// restore begins ends before the load sets either side: it never puts the time it read before
// the load over the one loaded.
#include "data/DataTestHelpers.h"
#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "fx/EchoLink.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
constexpr float loaded = 3.1f, setBefore = 0.7f;

// A user bank "Echo" with one preset, "Linked": the echo linked, both sides at the loaded time.
void writeLinkedEchoBank (const juce::File& userFolder)
{
    const auto time = juce::String (loaded);
    writeBankFile (userFolder / "Presets" / "Echo.orv", "Echo",
                   { presetObject ("Linked", { { "EchoLinked", "1" }, { "EchoFreeL", time.toRawUTF8() },
                                               { "EchoFreeR", time.toRawUTF8() } }) });
}

float realValue (OrvaneAudioProcessor& p, const char* id)
{
    auto* param = p.getValueTreeState().getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}
} // namespace

// The copy is held after it read the side set last and before it sets the other; the load or
// restore then runs on a third thread, and the copy goes on once that load has either ended or
// is waiting for it.
TEST (EchoLinkConcurrent, ACopyUnderWayWhenALoadBeginsNeverOverwritesALoadedSide)
{
    using Action = std::function<void (OrvaneAudioProcessor&, const juce::MemoryBlock& state)>;

    const Action restore = [] (OrvaneAudioProcessor& p, const juce::MemoryBlock& state)
    { p.setStateInformation (state.getData(), (int) state.getSize()); };

    const Action loadPreset = [] (OrvaneAudioProcessor& p, const juce::MemoryBlock&)
    {
        const auto [bank, index] = p.getPresetStore().locatePreset ("Echo", "Linked");
        ASSERT_GE (index, 0);
        ASSERT_TRUE (p.loadPreset (bank, index));
    };

    struct Case
    {
        const char* name;
        const Action& action;
        const char* setLast; // the side the copy reads, before the load
    };

    const Case cases[] = {
        { "restore, left set last", restore, "EchoFreeL" },
        { "restore, right set last", restore, "EchoFreeR" },
        { "preset, left set last", loadPreset, "EchoFreeL" },
        { "preset, right set last", loadPreset, "EchoFreeR" },
    };

    for (const auto& c : cases)
    {
        TempFolder user;
        writeLinkedEchoBank (user.folder);
        const ScopedResourceRoots roots (bundleResources(), user.folder);
        OrvaneAudioProcessor p;

        // A state with both sides at the loaded time, then a host's change of one side on this
        // thread: no message loop runs here, so only the copy below makes it.
        setRealValue (p, "EchoFreeL", loaded);
        setRealValue (p, "EchoFreeR", loaded);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        setRealValue (p, c.setLast, setBefore);

        std::atomic<bool> held { false }, released { false }, loadWaits { false }, loadEnded { false };
        const EchoLink::Seams seams { [&]
                                      {
                                          held = true;
                                          waiting::waitUntil ([&] { return released.load(); });
                                      },
                                      [&] { loadWaits = true; } };
        p.getEchoLink().setSeams (&seams);

        std::thread copy ([&] { p.getEchoLink().applyPending(); });
        ASSERT_TRUE (waiting::waitUntil ([&] { return held.load(); })) << c.name;

        std::thread load ([&]
        {
            c.action (p, state);
            loadEnded = true;
        });

        EXPECT_TRUE (waiting::waitUntil ([&] { return loadEnded.load() || loadWaits.load(); })) << c.name;
        released = true;
        copy.join();
        load.join();
        p.getEchoLink().setSeams (nullptr);

        // Both sides hold the loaded time, and the left side drives, as after any load.
        EXPECT_NEAR (realValue (p, "EchoFreeL"), loaded, 1.0e-4f) << c.name;
        EXPECT_NEAR (realValue (p, "EchoFreeR"), loaded, 1.0e-4f) << c.name;
        EXPECT_EQ (p.getEchoLink().getDrivingSides()[0], p.getValueTreeState().getParameter ("EchoFreeL")->getParameterIndex())
            << c.name;
    }
}

// A program asked on an audio thread while a copy is under way: the load waits for no copy (the
// copy may be calling the host, which may be waiting for a block), blocks go on, and the preset
// plays whole; the copy, going on afterwards, gives way to the loaded values.
TEST (EchoLinkConcurrent, ALoadNeverWaitsForACopyUnderWay)
{
    TempFolder user;
    writeLinkedEchoBank (user.folder);
    const ScopedResourceRoots roots (bundleResources(), user.folder);
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto found = p.getPresetStore().locatePreset ("Echo", "Linked");
    const int bank = found.first, index = found.second;
    ASSERT_GE (index, 0);

    setRealValue (p, "EchoFreeR", setBefore);

    std::atomic<bool> held { false }, released { false }, loadWaits { false };
    const EchoLink::Seams seams { [&]
                                  {
                                      // Longer than the load is waited for below.
                                      held = true;
                                      waiting::waitUntil ([&] { return released.load(); }, 3 * waiting::patientMs);
                                  },
                                  [&] { loadWaits = true; } };
    p.getEchoLink().setSeams (&seams);

    std::thread copy ([&] { p.getEchoLink().applyPending(); });
    ASSERT_TRUE (waiting::waitUntil ([&] { return held.load(); }));

    const auto block = [&p]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        const juce::ScopedLock lock (p.getCallbackLock());
        p.processBlock (buffer, midi);
    };

    std::thread audio ([&]
    {
        block();
        p.loadPreset (bank, index); // only asks, on an audio thread
    });
    audio.join();

    // In place while the copy is still held.
    EXPECT_TRUE (waiting::waitUntil ([&] { return p.getCurrentPresetName() == "Linked"; }));
    std::thread nextBlock (block);
    nextBlock.join();
    EXPECT_FALSE (loadWaits.load()) << "the load waited for the copy";
    EXPECT_NEAR (realValue (p, "EchoFreeL"), loaded, 1.0e-4f);
    EXPECT_NEAR (realValue (p, "EchoFreeR"), loaded, 1.0e-4f);

    released = true;
    copy.join();
    p.getEchoLink().setSeams (nullptr);
    EXPECT_NEAR (realValue (p, "EchoFreeL"), loaded, 1.0e-4f);
    EXPECT_NEAR (realValue (p, "EchoFreeR"), loaded, 1.0e-4f);
}

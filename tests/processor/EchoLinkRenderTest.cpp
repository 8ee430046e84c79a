// A host that sets one of the echo's linked times on a thread of its own (automation, an
// offline bounce) and renders at once hears that time on both sides, to the bit, whether or
// not the plug-in's message thread ever gets round to copying it to the other parameter. After
// a preset load or state restore with the link on, the left side's time plays on both, unless
// the host sets a side after the load's own value of it.
#include "data/PresetTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace echo_link_render_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 400; // 2.1 s: the longest time set here, 1.2 s, echoes within it

struct Setting
{
    const char* id;
    float value;
};

// The echo on and clearly audible, each side on its own channel.
std::vector<Setting> audibleEcho (bool synced)
{
    return { { "EchoEnable", 1.0f }, { "EchoTempoSync", synced ? 1.0f : 0.0f }, { "EchoPingPong", 0.0f },
             { "EchoWetDry", 0.8f }, { "EchoFeedback", 0.6f } };
}

void setAll (OrvaneAudioProcessor& p, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
        setRealValue (p, s.id, s.value);
}

using HostAction = std::function<void (OrvaneAudioProcessor&)>;

HostAction setting (const std::vector<Setting>& settings)
{
    return [settings] (OrvaneAudioProcessor& p) { setAll (p, settings); };
}

// Renders a held chord on a noise modulator through the default chain with an audible echo.
// `onHostThread` runs on a thread of its own after prepare; then the blocks run on another
// thread with no message loop anywhere, so the link's timer never copies anything. Returns the
// output and the echo's four time parameters as they stand after the render.
struct Render
{
    juce::AudioBuffer<float> output;
    std::vector<float> times;
};

Render render (bool synced, const HostAction& onHostThread, const juce::File& userFolder = {})
{
    TempFolder ownFolder;
    const ScopedResourceRoots roots (bundleResources(), userFolder == juce::File() ? ownFolder.folder : userFolder);
    OrvaneAudioProcessor p;
    p.prepareToPlay (rate, blockSize);
    setAll (p, audibleEcho (synced));

    std::thread host ([&] { onHostThread (p); });
    host.join();

    Render result;
    result.output.setSize (2, numBlocks * blockSize);

    // A fresh thread, as a host's audio thread: the audio randomness starts from the same state
    // in every new thread.
    std::thread audio ([&]
    {
        juce::Random random (7);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            midi.clear();

            if (block == 0)
                for (int note : { 57, 60, 64 }) // MPE is on by default: a member channel each
                    midi.addEvent (juce::MidiMessage::noteOn (2 + note % 3, note, (juce::uint8) 100), 0);

            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

            buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                result.output.copyFrom (c, block * blockSize, buffer, c, 0, blockSize);
        }
    });
    audio.join();

    for (auto* id : { "EchoFreeL", "EchoFreeR", "EchoSyncL", "EchoSyncR" })
        result.times.push_back (p.getValueTreeState().getParameter (id)->getValue());

    return result;
}

// The first sample frame at which two renders differ bit for bit, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                return i;

    return -1;
}
} // namespace

TEST (EchoLinkRender, TheSideSetLastOnAHostThreadPlaysOnBothSidesWithoutTheMessageLoop)
{
    struct Case
    {
        const char* name;
        bool synced;
        std::vector<Setting> fromHost;
        float plays; // what both sides must play: compared with a render that set both to it
    };

    const Case cases[] = {
        { "free time, left", false, { { "EchoFreeL", 0.05f } }, 0.05f },
        { "free time, right", false, { { "EchoFreeR", 1.2f } }, 1.2f },
        { "synced time, left", true, { { "EchoSyncL", 2.0f } }, 2.0f },
        { "synced time, right", true, { { "EchoSyncR", 8.0f } }, 8.0f },
        // Both sides before one block: the later one drives, whatever the index order.
        { "free times, right then left", false, { { "EchoFreeR", 1.2f }, { "EchoFreeL", 0.05f } }, 0.05f },
        { "free times, left then right", false, { { "EchoFreeL", 0.05f }, { "EchoFreeR", 1.2f } }, 1.2f },
        { "synced times, right then left", true, { { "EchoSyncR", 8.0f }, { "EchoSyncL", 2.0f } }, 2.0f },
        { "synced times, left then right", true, { { "EchoSyncL", 2.0f }, { "EchoSyncR", 8.0f } }, 8.0f },
        // Switching the link on makes the left side drive.
        { "link on after both sides", false,
          { { "EchoLinked", 0.0f }, { "EchoFreeL", 0.3f }, { "EchoFreeR", 1.2f }, { "EchoLinked", 1.0f } }, 0.3f },
    };

    const Render untouched[] = { render (false, setting ({})), render (true, setting ({})) };

    for (const auto& c : cases)
    {
        const auto left = c.synced ? "EchoSyncL" : "EchoFreeL", right = c.synced ? "EchoSyncR" : "EchoFreeR";
        const auto reference = render (c.synced, setting ({ { left, c.plays }, { right, c.plays } }));
        const auto oneSide = render (c.synced, setting (c.fromHost));

        ASSERT_GT (reference.output.getMagnitude (0, reference.output.getNumSamples()), 0.05f) << c.name;
        ASSERT_NE (firstDifference (reference.output, untouched[c.synced ? 1 : 0].output), -1)
            << c.name << ": the time set is not heard";

        // The parameters still show the sides apart: nothing copied one to the other.
        const size_t first = c.synced ? 2 : 0;
        ASSERT_NE (oneSide.times[first], oneSide.times[first + 1]) << c.name;

        const int at = firstDifference (oneSide.output, reference.output);
        EXPECT_EQ (at, -1) << c.name << ": differs from " << at / rate << " s (sample " << at << ")";
    }
}

namespace
{
// A saved state with the sides at these times; with the link on and the sides apart it is one
// only another writer makes (a save copies the side set last first).
juce::MemoryBlock echoState (bool synced, float left, float right, bool linked = true)
{
    TempFolder user;
    const ScopedResourceRoots roots (bundleResources(), user.folder);
    OrvaneAudioProcessor source;
    setAll (source, audibleEcho (synced));
    setAll (source, { { "EchoLinked", 0.0f }, { synced ? "EchoSyncL" : "EchoFreeL", left },
                      { synced ? "EchoSyncR" : "EchoFreeR", right } });

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    auto tree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));
    tree.getChildWithProperty ("id", "EchoLinked").setProperty ("value", linked ? 1.0 : 0.0, nullptr);
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    return blob;
}

HostAction restoring (const juce::MemoryBlock& state)
{
    return [state] (OrvaneAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); };
}

// A user bank with the presets "Apart" and "Together", the link on and the sides at `left` and
// `right` or both at `left`, and "Unlinked", the sides apart with the link off.
void writeEchoBank (const juce::File& userFolder, bool synced, const char* left, const char* right)
{
    auto echoPreset = [synced] (const char* name, const char* l, const char* r, const char* linked = "1")
    {
        return presetObject (name, { { "EchoEnable", "1" }, { "EchoTempoSync", synced ? "1" : "0" }, { "EchoPingPong", "0" },
                                     { "EchoWetDry", "0.8" }, { "EchoFeedback", "0.6" }, { "EchoLinked", linked },
                                     { synced ? "EchoSyncL" : "EchoFreeL", l }, { synced ? "EchoSyncR" : "EchoFreeR", r },
                                     { "__FX_CHAIN__", "Chorus,Echo,Reverb,Compressor,Limiter" } });
    };

    writeBankFile (userFolder / "Presets" / "Echo.orv", "Echo",
                   { echoPreset ("Apart", left, right), echoPreset ("Together", left, left),
                     echoPreset ("Unlinked", left, right, "0") });
}

HostAction loading (const char* presetName)
{
    return [presetName] (OrvaneAudioProcessor& p)
    {
        const auto [bank, index] = p.getPresetStore().locatePreset ("Echo", presetName);
        ASSERT_GE (index, 0) << presetName;
        ASSERT_TRUE (p.loadPreset (bank, index)) << presetName;
    };
}
} // namespace

// A load sets both sides, in whatever order and whichever of them it changes; with the link on
// the left side drives afterwards, whichever side was set before. The parameters keep the
// values loaded.
TEST (EchoLinkRender, AfterALoadOrRestoreWithTheSidesApartTheLeftSidePlaysOnBoth)
{
    for (const bool synced : { false, true })
    {
        const auto rightId = synced ? "EchoSyncR" : "EchoFreeR";
        const float left = synced ? 3.0f : 0.7f, right = synced ? 8.0f : 3.1f, setBefore = synced ? 9.0f : 4.5f;
        auto thenDo = [&] (const HostAction& action)
        {
            return [&, action] (OrvaneAudioProcessor& p)
            {
                setRealValue (p, rightId, setBefore);
                action (p);
            };
        };

        // The sides apart keep their values as stored and play like both set to the left side; the
        // right side's own time is heard when unlinked.
        const auto expectLeftPlaysOnBoth = [&] (const char* what, const auto& apart, const auto& together, const auto& unlinked)
        {
            const size_t first = synced ? 2 : 0;
            EXPECT_EQ (apart.times[first], together.times[first]) << what << ": kept as stored";
            EXPECT_EQ (apart.times[first + 1], unlinked.times[first + 1]) << what << ": kept as stored";
            ASSERT_NE (firstDifference (unlinked.output, together.output), -1) << "the right side's time is not heard";

            const int at = firstDifference (apart.output, together.output);
            EXPECT_EQ (at, -1) << what << ", synced " << synced << ": differs from " << at / rate << " s (sample " << at << ")";
        };

        expectLeftPlaysOnBoth ("restore", render (synced, thenDo (restoring (echoState (synced, left, right)))),
                               render (synced, restoring (echoState (synced, left, left))),
                               render (synced, restoring (echoState (synced, left, right, false))));

        TempFolder user;
        writeEchoBank (user.folder, synced, synced ? "3" : "0.7", synced ? "8" : "3.1");
        expectLeftPlaysOnBoth ("preset", render (synced, thenDo (loading ("Apart")), user.folder),
                               render (synced, loading ("Together"), user.folder),
                               render (synced, loading ("Unlinked"), user.folder));
    }
}
namespace
{
// Runs `action` (a load or a restore) with `during` run on a host thread of its own while the
// action runs: right after the action set its own value of `id`, as it goes on to set another
// parameter.
HostAction whileRunning (const HostAction& action, const char* id, const HostAction& during)
{
    return [action, id, during] (OrvaneAudioProcessor& p)
    {
        struct Watch : juce::AudioProcessorParameter::Listener
        {
            const std::thread::id loading = std::this_thread::get_id();
            int watched = -1;
            std::function<void()> fire;
            bool setIt = false, fired = false;

            void parameterValueChanged (int index, float) override
            {
                if (std::this_thread::get_id() != loading || fired)
                    return;

                if (index == watched)
                    setIt = true;
                else if (setIt)
                    fired = (fire(), true);
            }

            void parameterGestureChanged (int, bool) override {}
        } watch;

        watch.watched = p.getValueTreeState().getParameter (id)->getParameterIndex();
        watch.fire = [&] { std::thread ([&] { during (p); }).join(); };

        for (auto* parameter : p.getParameters())
            parameter->addListener (&watch);

        action (p);

        for (auto* parameter : p.getParameters())
            parameter->removeListener (&watch);

        EXPECT_TRUE (watch.fired) << "the host's value never came during the action";
    };
}

HostAction inTurn (const std::vector<HostAction>& actions)
{
    return [actions] (OrvaneAudioProcessor& p)
    {
        for (const auto& action : actions)
            action (p);
    };
}
} // namespace

// With the link on, a host's automation sets the right side on a thread of its own while a load
// or restore runs, after the load set its own value of that side: it is the value set last, and
// plays on both sides, exactly as when the host sets it just after the load.
TEST (EchoLinkRender, ASideTheHostSetsDuringALoadAfterTheLoadsOwnValuePlaysOnBoth)
{
    TempFolder user;
    writeEchoBank (user.folder, false, "0.3", "3.1");
    const auto hostSets = setting ({ { "EchoFreeR", 1.2f } });

    // Before a restore the instance differs from the state in the right side and a parameter
    // restored after it (restores go by ID), so the restore sets both.
    const auto beforeRestore = setting ({ { "EchoFreeR", 2.0f }, { "VocRel", 80.0f } });
    const auto restore = restoring (echoState (false, 0.3f, 0.3f));

    struct Case
    {
        const char* name;
        HostAction alone, setDuring, setAfter;
    };

    const Case cases[] = {
        { "preset", loading ("Together"), whileRunning (loading ("Together"), "EchoFreeR", hostSets),
          inTurn ({ loading ("Together"), hostSets }) },
        { "restore", inTurn ({ beforeRestore, restore }), inTurn ({ beforeRestore, whileRunning (restore, "EchoFreeR", hostSets) }),
          inTurn ({ beforeRestore, restore, hostSets }) },
    };

    for (const auto& c : cases)
    {
        const auto alone = render (false, c.alone, user.folder);
        const auto during = render (false, c.setDuring, user.folder);
        const auto after = render (false, c.setAfter, user.folder);

        ASSERT_NE (firstDifference (after.output, alone.output), -1) << c.name << ": the time set is not heard";
        EXPECT_EQ (during.times[1], after.times[1]) << c.name << ": the right side holds the host's value";

        const int at = firstDifference (during.output, after.output);
        EXPECT_EQ (at, -1) << c.name << ": differs from " << at / rate << " s (sample " << at << ")";
    }
}
} // namespace echo_link_render_test

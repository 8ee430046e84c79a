// A bounce plays what was asked before it from its first block, whatever the loading thread's
// timing: after the host released the plug-in and prepared it again for an offline render, and
// when it switched to offline while prepared. Two bounces of one song are the same to the bit.
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/FreshThread.h"
#include "support/ProgramValues.h"
#include "support/Waiting.h"

#include "fx/EchoLink.h"
#include "processor/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

namespace offline_render_test
{
namespace
{
constexpr int blockSize = 256;

juce::AudioBuffer<float> processBlock (OrvaneAudioProcessor& p, const juce::MidiBuffer& events = {})
{
    return processLockedBlock (p, blockSize, events);
}

// One block of the songs below, into `song`: a chord starts in the first block.
void playSongBlock (OrvaneAudioProcessor& p, juce::AudioBuffer<float>& song, int block)
{
    juce::MidiBuffer events;

    if (block == 0)
        for (const int note : { 57, 60, 64 })
            events.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    const auto out = processBlock (p, events);

    for (int channel = 0; channel < 2; ++channel)
        song.copyFrom (channel, block * blockSize, out, channel, 0, blockSize);
}

void expectSameBits (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second)
{
    ASSERT_GT (first.getMagnitude (0, first.getNumSamples()), 1.0e-4f) << "the bounce is silent";

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (first.getReadPointer (channel), second.getReadPointer (channel),
                                sizeof (float) * (size_t) first.getNumSamples()),
                   0)
            << "channel " << channel;
}

// Each program's values as they play once loaded, read from an instance of their own.
std::vector<std::vector<float>> valuesOfEveryProgram()
{
    OrvaneAudioProcessor reference;
    std::vector<std::vector<float>> values;

    for (int i = 0; i < reference.getNumPrograms(); ++i)
    {
        reference.setCurrentProgram (i);
        reference.prepareToPlay (48000.0, blockSize);
        processBlock (reference);
        reference.releaseResources();
        values.push_back (pushedValues (reference));
    }

    return values;
}

// Two programs whose values differ from each other's and from the one loaded.
std::pair<int, int> twoOtherPrograms (const std::vector<std::vector<float>>& programs, int loaded, int round)
{
    const int count = (int) programs.size();
    int first = 1 + (2 * round) % (count - 1);

    while (first == loaded || firstDifference (programs[(size_t) first], programs[(size_t) loaded]).empty())
        first = 1 + first % (count - 1);

    int second = 1 + first % (count - 1);

    while (second == loaded || firstDifference (programs[(size_t) second], programs[(size_t) first]).empty()
           || firstDifference (programs[(size_t) second], programs[(size_t) loaded]).empty())
        second = 1 + second % (count - 1);

    return { first, second };
}

struct Fixture : ::testing::Test
{
    TempFolder temp;
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
};

using OfflineRenderConcurrent = Fixture;
} // namespace

// The host releases the plug-in, sets it offline and prepares it again, just after program
// changes on an audio thread: two in a row (the second asked while the first loads), or one
// asked while a program load on a host thread holds the loads. The first offline block plays the
// last program asked.
TEST_F (OfflineRenderConcurrent, APrepareForABouncePlaysWhatWasAskedBeforeFromTheFirstBlock)
{
    const auto programs = valuesOfEveryProgram();
    ASSERT_GE (programs.size(), 4u);

    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    for (const bool whileAHostLoadRuns : { false, true })
    {
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE ((whileAHostLoadRuns ? "asked while a host thread loads, round " : "two asked in a row, round ")
                          + std::to_string (round));
            const auto chosen = twoOtherPrograms (programs, p.getCurrentProgram(), round);
            const int first = chosen.first, last = chosen.second;

            if (whileAHostLoadRuns)
            {
                // The host thread's load of `first` holds the loads, staging, until the audio
                // thread has asked for `last`.
                std::atomic<bool> asked { false }, staging { false };
                std::atomic<juce::Thread::ThreadID> hostThread { nullptr };
                const PresetLoads::Seams seams { [&]
                {
                    if (hostThread.load() != juce::Thread::getCurrentThreadId())
                        return;

                    staging = true;
                    waiting::waitUntil ([&] { return asked.load(); });
                } };
                p.getPresetLoads().setSeams (&seams);

                std::thread host ([&]
                {
                    hostThread = juce::Thread::getCurrentThreadId();
                    p.setCurrentProgram (first);
                });

                ASSERT_TRUE (waiting::waitUntil ([&] { return staging.load(); }));

                onFreshThread ([&]
                {
                    processBlock (p);
                    p.setCurrentProgram (last);
                    asked = true;
                });

                p.releaseResources();
                host.join();
                p.getPresetLoads().setSeams (nullptr);
            }
            else
            {
                onFreshThread ([&]
                {
                    processBlock (p);
                    p.setCurrentProgram (first);
                    p.setCurrentProgram (last);
                });

                p.releaseResources();
            }

            p.setNonRealtime (true);
            p.prepareToPlay (48000.0, blockSize);
            processBlock (p);
            EXPECT_EQ (firstDifference (pushedValues (p), programs[(size_t) last]), "") << "the first offline block";
            EXPECT_EQ (p.getCurrentProgram(), last);

            p.releaseResources();
            p.setNonRealtime (false);
            p.prepareToPlay (48000.0, blockSize);
        }
    }
}

// A host that switches to offline while the plug-in stays prepared (as JUCE's own hosting does):
// a program asked on the audio thread just before, one or two in a row, plays from the first
// offline block, which waits for the loading thread and makes its swap (the block holds the
// callback lock the swap needs) as that thread would have made it.
TEST_F (OfflineRenderConcurrent, AnOfflineBlockPlaysWhatWasAskedBeforeIt)
{
    const auto programs = valuesOfEveryProgram();
    ASSERT_GE (programs.size(), 4u);

    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    for (const bool twoInARow : { false, true })
    {
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE ((twoInARow ? "two asked in a row, round " : "one asked, round ") + std::to_string (round));
            const auto chosen = twoOtherPrograms (programs, p.getCurrentProgram(), round);
            const int first = chosen.first, last = chosen.second;

            onFreshThread ([&]
            {
                processBlock (p);

                if (twoInARow)
                    p.setCurrentProgram (first);

                p.setCurrentProgram (last);

                // As JUCE's client does at each block, under the callback lock.
                {
                    const juce::ScopedLock lock (p.getCallbackLock());
                    p.setNonRealtime (true);
                }

                processBlock (p);
            });

            EXPECT_EQ (firstDifference (pushedValues (p), programs[(size_t) last]), "") << "the first offline block";
            EXPECT_EQ (p.getCurrentProgram(), last);

            // The values the block swapped in are the load's own: as after any load, the linked
            // echo's left sides drive, rather than the sides the swap happened to set last.
            const std::array<int, 2> leftSides { ParamIndex::echoFreeL, ParamIndex::echoSyncL };
            EXPECT_EQ (p.getEchoLink().getDrivingSides(), leftSides);
            p.setNonRealtime (false);
        }
    }
}

// The same song bounced twice, each time by a host that asked for a program on its audio thread
// just before switching to offline, gives the same output to the bit.
TEST_F (OfflineRenderConcurrent, TheSameSongBouncedTwiceIsBitIdentical)
{
    const auto bounce = []
    {
        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> song (2, 48 * blockSize);

        onFreshThread ([&]
        {
            processBlock (p);
            p.setCurrentProgram (2);
            p.setCurrentProgram (6); // a sequence program: it sounds without an input
            p.releaseResources();
            p.setNonRealtime (true);
            p.prepareToPlay (48000.0, blockSize);

            for (int block = 0; block < 48; ++block)
            {
                // Program changes in the song, asked on the rendering thread before their blocks.
                if (block == 16)
                    p.setCurrentProgram (10);
                else if (block == 32)
                    p.setCurrentProgram (12);

                playSongBlock (p, song, block);
            }
        });

        return song;
    };

    expectSameBits (bounce(), bounce());
}

// A program asked on the audio thread just before a bounce sounds the same whether the loading
// thread loaded it before the host released the plug-in, or had not yet taken it up: held in the
// listener calls of the load before, it leaves the program waiting through the release. The
// offline prepare, on the audio thread or on a host thread, then loads it before it prepares, as
// the prepare after a load long done finds it.
TEST_F (OfflineRenderConcurrent, AProgramAskedBeforeABounceSoundsTheSameWheneverTheLoadingThreadTookItUp)
{
    // Blocks the first listener call made on a thread other than the test's own until let go.
    struct ListenerHold : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            const auto here = std::this_thread::get_id();

            if (! armed.load() || here == renderThread.load() || here == preparingThread.load())
                return;

            armed = false;
                        held = true;
            waiting::waitUntil ([this] { return letGo.load(); });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::atomic<bool> armed { false }, held { false }, letGo { false };
        std::atomic<std::thread::id> renderThread {}, preparingThread {};
    };

    const auto bounce = [] (bool loadedBeforeTheRelease, bool preparedOnTheAudioThread)
    {
        OrvaneAudioProcessor p;
        ListenerHold hold;
        p.addListener (&hold);
        p.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> song (2, 8 * blockSize);

        onFreshThread ([&]
        {
            hold.renderThread = std::this_thread::get_id();
            processBlock (p);

            if (loadedBeforeTheRelease)
            {
                for (const int program : { 2, 6 })
                {
                    p.setCurrentProgram (program);
                    EXPECT_TRUE (waiting::waitUntil ([&] { return p.getCurrentProgram() == program && p.getPresetLoads().getAskedProgram() < 0; }));
                }
            }
            else
            {
                hold.armed = true;
                p.setCurrentProgram (2);
                EXPECT_TRUE (waiting::waitUntil ([&] { return hold.held.load(); })) << "the loading thread never told a listener";
                p.setCurrentProgram (6);
            }

            p.releaseResources();
            EXPECT_EQ (p.getPresetLoads().getAskedProgram(), loadedBeforeTheRelease ? -1 : 6) << "left waiting through the release";
            hold.letGo = true;
            p.setNonRealtime (true);

            if (preparedOnTheAudioThread)
            {
                p.prepareToPlay (48000.0, blockSize);
            }
            else
            {
                onFreshThread ([&]
                {
                    hold.preparingThread = std::this_thread::get_id();
                    p.prepareToPlay (48000.0, blockSize);
                });
            }

            for (int block = 0; block < 8; ++block)
                playSongBlock (p, song, block);

            EXPECT_EQ (p.getCurrentProgram(), 6);
        });

        p.removeListener (&hold);
        return song;
    };

    for (const bool onTheAudioThread : { true, false })
    {
        SCOPED_TRACE (onTheAudioThread ? "prepared on the audio thread" : "prepared on a host thread");
        const auto loadedLongBefore = bounce (true, onTheAudioThread);
        expectSameBits (loadedLongBefore, bounce (false, onTheAudioThread));
    }
}

// A block is under way on the audio thread (it holds the callback lock) when the editor loads
// another analyzer (holding the load lock, it waits for the callback lock) and the audio thread
// asks for a program (whose load waits for the load lock); then the host switches to offline and
// renders. The offline block makes the editor's swap in its place, so the editor goes on, the
// program's load follows, and the program plays from that first offline block.
TEST_F (OfflineRenderConcurrent, AnOfflineBlockDuringAnEditorLoadPlaysWhatWasAskedAndTheEditorGoesOn)
{
    const auto programs = valuesOfEveryProgram();
    ASSERT_GE (programs.size(), 4u);

    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const int asked = twoOtherPrograms (programs, p.getCurrentProgram(), round).first;
        const juce::String other = p.getCurrentAnalyzerName() == "Classic/Studio 16" ? "Modern/Bark 24" : "Classic/Studio 16";
        std::atomic<bool> editorDone { false };
        std::thread editor;

        onFreshThread ([&]
        {
            processBlock (p);
            const juce::ScopedLock blockUnderWay (p.getCallbackLock());

            editor = std::thread ([&]
            {
                p.loadAnalyzer (other);
                editorDone = true;
            });

            ASSERT_TRUE (waiting::waitUntil ([&] { return p.getPresetLoads().isSwapWaiting(); }));
            p.setCurrentProgram (asked);
            p.setNonRealtime (true);
            processBlock (p);
            EXPECT_EQ (firstDifference (pushedValues (p), programs[(size_t) asked]), "") << "the first offline block";
        });

        editor.join();
        EXPECT_TRUE (editorDone.load());
        EXPECT_EQ (p.getCurrentProgram(), asked);
        p.setNonRealtime (false);
    }
}

namespace
{
pid_t thisTask()
{
    return (pid_t) syscall (SYS_gettid);
}

// The thread that tells a parameter's listeners of the first value it takes once armed.
struct FirstChangeThread : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        if (armed.load())
        {
            pid_t none = 0;
            task.compare_exchange_strong (none, thisTask());
        }
    }

    void parameterGestureChanged (int, bool) override {}

    std::atomic<bool> armed { false };
    std::atomic<pid_t> task { 0 };
};
} // namespace

// JUCE's client hands a process call's parameter changes over before it sets the render mode from
// that call, and a host may switch back to real time through the mode alone. A program asked on
// the audio thread right after an offline block, before a real-time one, only asks: it loads on
// the loading thread, never on the audio thread, and plays from a later block.
TEST_F (OfflineRenderConcurrent, AProgramAskedRightAfterAnOfflineBlockOnlyAsks)
{
    const auto programs = valuesOfEveryProgram();
    ASSERT_GE (programs.size(), 4u);

    OrvaneAudioProcessor p;
    p.prepareToPlay (48000.0, blockSize);
    const int asked = twoOtherPrograms (programs, p.getCurrentProgram(), 0).first;

    FirstChangeThread listener;
    auto* release = p.getValueTreeState().getParameter ("VocRel");
    release->addListener (&listener);
    std::atomic<pid_t> audioTask { 0 };

    onFreshThread ([&]
    {
        audioTask = thisTask();
        processBlock (p);

        // An offline call, its mode set under the callback lock as JUCE's client sets it.
        {
            const juce::ScopedLock lock (p.getCallbackLock());
            p.setNonRealtime (true);
        }

        processBlock (p);

        // The next call is real time: its parameter changes come first, the mode after.
        listener.armed = true;
        p.setCurrentProgram (asked);

        {
            const juce::ScopedLock lock (p.getCallbackLock());
            p.setNonRealtime (false);
        }

        // What the blocks play, read under the audio lock: the loading thread swaps it in there,
        // and tells the listeners afterwards; the program asked is given up once it has.
        waiting::waitUntil ([&]
        {
            processBlock (p);
            const juce::ScopedLock lock (p.getCallbackLock());
            return firstDifference (pushedValues (p), programs[(size_t) asked]).empty() && p.getPresetLoads().getAskedProgram() < 0;
        });
    });

    release->removeListener (&listener);
    EXPECT_EQ (firstDifference (pushedValues (p), programs[(size_t) asked]), "") << "the program never played";
    EXPECT_NE (listener.task.load(), 0);
    EXPECT_NE (listener.task.load(), audioTask.load()) << "the program loaded on the audio thread";
}

// Program changes asked on the rendering thread of a bounce, between its blocks: each plays from
// the block right after it.
TEST_F (OfflineRenderConcurrent, ProgramsAskedDuringABounceEachPlayFromTheBlockAfterThem)
{
    const auto programs = valuesOfEveryProgram();
    ASSERT_GE (programs.size(), 4u);

    OrvaneAudioProcessor p;
    p.setNonRealtime (true);
    p.prepareToPlay (48000.0, blockSize);

    onFreshThread ([&]
    {
        for (int block = 0; block < 24; ++block)
        {
            const int asked = 1 + block % ((int) programs.size() - 1);

            if (block % 3 == 1)
                p.setCurrentProgram (asked);

            processBlock (p);

            if (block % 3 == 1)
                EXPECT_EQ (firstDifference (pushedValues (p), programs[(size_t) asked]), "") << "block " << block;
        }
    });
}
} // namespace offline_render_test

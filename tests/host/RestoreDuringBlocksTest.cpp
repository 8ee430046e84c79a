#include "data/ResourceRoots.h"
#include "data/SequenceLibrary.h"
#include "support/DirectProcessCalls.h"
#include "support/FreshThread.h"
#include "support/HostView.h"
#include "support/ScopedEnvironment.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>

// A state restored through the built bundle while audio runs, right after a program change made
// on the host's thread (no editor open): JUCE's client still holds the program's values for the
// next process call, and blocks end while the restore is under way. What the plug-in hands the
// host last, for every parameter, must be the restored value it holds: a host applies the
// output parameter changes of each block in turn. The host's thread has made no process calls:
// a fresh one, made the message thread.

namespace
{
// Whether a thread of this process is held in the kernel opening a file (a FIFO without a writer).
bool opensAFile (pid_t thread)
{
    std::ifstream file ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    long call = -1;
    return (file >> call) && (call == SYS_openat || call == SYS_open);
}

// Blocks of silence on a thread of their own, as a host's audio thread, made straight to the
// plug-in's audio processor and counted, from the moment `go` is set.
struct AudioThread
{
    explicit AudioThread (DirectProcessCalls& calls)
        : thread ([this, &calls]
          {
              waiting::waitUntil ([this] { return go.load() || stop.load(); });

              while (! stop.load())
              {
                  calls.process (256);
                  ++blocks;
              }
          })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    // Waits until `count` more blocks have ended.
    bool waitForBlocks (int count)
    {
        const int target = blocks.load() + count;
        return waiting::waitUntil ([&] { return blocks.load() >= target; });
    }

    std::atomic<bool> go { false }, stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (HostLevel, AStateRestoredWhileBlocksEndKeepsItsValuesAfterAProgramChange)
{
    onFreshMessageThread ([]
    {
        // The user folder holds a sequence the restore will load: once the plug-in has listed it, its
        // bank file becomes a FIFO, so the restore is held opening it, after its values are in place,
        // until the test lets it go (the read then fails and the restore goes on without it).
        const auto home = createUniqueTempFolder ("orvane_restore_during_blocks");
        const ScopedEnvironment xdg ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8());
        const auto userRoot = home.getChildFile ("BrenikSound/Orvane");
        {
            SequenceLibrary library;
            library.rescan ({}, userRoot);
            Sequence held;
            held.frames = 4;
            held.bins = 65;
            held.binSpacing = 93.75f;
            held.framePeriod = 12.5f;
            held.levels.assign (4 * 65, 100);
            held.trimEnd = held.loopEnd = 4;
            juce::String name = "Hold/Me", error;
            ASSERT_TRUE (library.saveUserSequence (name, "held", held, error)) << error;
        }

        {
            HostedPlugin hosted (48000.0, 256);
            ASSERT_NE (hosted.instance, nullptr) << hosted.error;
            auto& plugin = *hosted.instance;
            plugin.prepareToPlay (48000.0, 256);
            OrvaneAudioProcessor reference;
            const int talkbox = programNamed (plugin, "Factory / Leads/Talkbox");
            const int choir = programNamed (plugin, "Factory / Pads/Choir");
            ASSERT_GT (talkbox, 0);
            ASSERT_GT (choir, 0);

            // The state to restore: Talkbox's values, with the held sequence.
            plugin.setCurrentProgram (talkbox);
            processBlocks (plugin, 1);
            ASSERT_EQ (waitForHostView (plugin, reference), "");
            const auto restoredValues = pluginValues (plugin, reference);
            juce::MemoryBlock talkboxState;
            plugin.getStateInformation (talkboxState);
            const auto state = hostBlobWith (talkboxState, "sequence", "Hold/Me");
            ASSERT_FALSE (state.isEmpty());

            // Another program, on this thread: its values are kept for the next process call.
            plugin.setCurrentProgram (choir);

            const auto bank = userRoot.getChildFile ("Sequences/My Sequences.orv");
            const auto fifo = home.getChildFile ("fifo");
            ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
            ASSERT_TRUE (fifo.moveFileTo (bank));

            DirectProcessCalls calls (plugin);
            ASSERT_TRUE (calls.isValid());
            int blocksDuringTheRestore = 0;
            {
                AudioThread audio (calls);
                const auto restoring = (pid_t) syscall (SYS_gettid);

                std::thread release ([&]
                {
                    // The first blocks since the program change end while the restore is held; then
                    // it is let go.
                    if (waiting::waitUntil ([&] { return opensAFile (restoring); }))
                    {
                        audio.go = true;
                        audio.waitForBlocks (3);
                        blocksDuringTheRestore = audio.blocks.load();
                    }

                    const int writer = ::open (bank.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

                    if (writer >= 0)
                        ::close (writer);
                });

                plugin.setStateInformation (state.getData(), (int) state.getSize());
                release.join();
                audio.waitForBlocks (3);
            }

            EXPECT_GE (blocksDuringTheRestore, 3) << "the restore was never held with blocks ending";
            ASSERT_EQ (pluginValues (plugin, reference), restoredValues);

            // What the host was handed last, for the parameters it was handed at all.
            const auto reported = calls.reported();
            EXPECT_FALSE (reported.empty());
            auto last = restoredValues;
            juce::Array<int> handed;

            for (const auto& [index, value] : reported)
            {
                last[(size_t) index] = value;
                handed.add (index);
            }

            EXPECT_EQ (differingValues (plugin, last, restoredValues, " instead of ", handed), "")
                << "values handed to the host last are not the restored ones";
            EXPECT_EQ (hostedPluginState (plugin)["presetName"].toString(), "Leads/Talkbox");
            plugin.releaseResources();
        }

        home.deleteRecursively();
    });
}

#include "processor/DeferredLoader.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{
// A loader whose requests are recorded, held while `hold` is set and refused (to run after
// resume()) while `notNow` is set.
struct LoaderRig
{
    std::mutex lock;
    std::vector<int> ran;
    std::atomic<bool> hold { false }, inside { false }, notNow { false };
    std::atomic<std::uint32_t> lastTicket { 0 };
    std::atomic<int> refused { 0 };

    bool record (const DeferredLoader::Request& r)
    {
        inside = true;
        waiting::waitUntil ([this] { return ! hold.load(); });

        if (notNow.load())
        {
            ++refused;
            inside = false;
            return false;
        }

        lastTicket = r.ticket;
        const std::lock_guard<std::mutex> l (lock);
        ran.push_back (r.kind == DeferredLoader::Request::Kind::program ? r.first : 1000 * (r.first + 1) + r.second + 1);
        inside = false;
        return true;
    }

    DeferredLoader loader { [this] (const DeferredLoader::Request& r) { return record (r); } };

    std::vector<int> done()
    {
        const std::lock_guard<std::mutex> l (lock);
        return ran;
    }
};
} // namespace

// A burst of program changes while a load runs ends on the last one; those between are skipped,
// and the program reported is the last asked until it is loaded.
TEST (DeferredLoader, ABurstEndsOnTheLastRequest)
{
    LoaderRig rig;
    rig.hold = true;
    rig.loader.askForProgram (1);
    ASSERT_TRUE (waiting::waitUntil ([&] { return rig.inside.load(); }));

    for (int program = 2; program <= 9; ++program)
        rig.loader.askForProgram (program);

    EXPECT_EQ (rig.loader.getAskedProgram(), 9);
    rig.hold = false;
    ASSERT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    EXPECT_EQ (rig.done(), (std::vector<int> { 1, 9 }));
    EXPECT_EQ (rig.loader.getAskedProgram(), -1);

    // A preset load asked last replaces a program asked before it.
    rig.hold = true;
    rig.loader.askForProgram (3);
    ASSERT_TRUE (waiting::waitUntil ([&] { return rig.inside.load(); }));
    rig.loader.askForProgram (4);
    rig.loader.askForPreset (-1, -1);
    EXPECT_EQ (rig.loader.getAskedProgram(), -1);
    rig.hold = false;
    ASSERT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    EXPECT_EQ (rig.done(), (std::vector<int> { 1, 9, 3, 0 }));
}

// A load made on its caller's thread overtakes what was asked before it: a request waiting is
// dropped, one already running finds its ticket outdated, and one asked afterwards still runs.
TEST (DeferredLoader, ALoadMadeElsewhereOvertakesWhatWasAskedBefore)
{
    LoaderRig rig;
    rig.hold = true;
    rig.loader.askForProgram (1);
    ASSERT_TRUE (waiting::waitUntil ([&] { return rig.inside.load(); }));
    rig.loader.askForProgram (2);

    rig.loader.overtake();
    EXPECT_EQ (rig.loader.getAskedProgram(), -1);
    rig.hold = false;
    ASSERT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    EXPECT_EQ (rig.done(), (std::vector<int> { 1 }));
    EXPECT_FALSE (rig.loader.isCurrent (rig.lastTicket.load())) << "the running request was not outdated";

    rig.loader.askForProgram (5);
    ASSERT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    EXPECT_EQ (rig.done(), (std::vector<int> { 1, 5 }));
    EXPECT_TRUE (rig.loader.isCurrent (rig.lastTicket.load()));
}

// However many program changes a long session asks for, the last one still runs: a request is
// judged against the loads made elsewhere, never against how many requests came before it. Two
// rounds of just over 2^21 requests each end once in the upper half of the 22 bits a request
// carries and once past their wrap.
TEST (DeferredLoader, MillionsOfRequestsLaterTheLastStillRuns)
{
    LoaderRig rig;
    std::vector<int> expected;

    for (int round = 0; round < 2; ++round)
    {
        rig.hold = true;
        rig.loader.askForProgram (1);
        ASSERT_TRUE (waiting::waitUntil ([&] { return rig.inside.load(); }));

        // While the loading thread is held, each ask is a few atomic steps.
        constexpr int count = (1 << 21) + 10;

        for (int i = 0; i < count; ++i)
            rig.loader.askForProgram (2 + i % 7);

        const int last = 2 + (count - 1) % 7;
        EXPECT_EQ (rig.loader.getAskedProgram(), last);
        rig.hold = false;
        ASSERT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
        expected.insert (expected.end(), { 1, last });
        EXPECT_EQ (rig.done(), expected) << "round " << round;
    }
}

// A request that cannot run yet (the plug-in is released) waits, counting as idle, until
// resume(): one asked meanwhile replaces it, and the program asked stays reported. The caller
// may also run it itself, once.
TEST (DeferredLoader, ARequestThatCannotRunYetWaitsForResume)
{
    LoaderRig rig;
    rig.notNow = true;
    rig.loader.askForProgram (4);
    ASSERT_TRUE (waiting::waitUntil ([&] { return rig.refused.load() == 1; }));
    EXPECT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    EXPECT_EQ (rig.loader.getAskedProgram(), 4);

    // Parked: asking again wakes the thread, which leaves the new request waiting too.
    rig.loader.askForProgram (6);
    EXPECT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    EXPECT_EQ (rig.refused.load(), 1);
    EXPECT_EQ (rig.loader.getAskedProgram(), 6);

    rig.notNow = false;
    rig.loader.resume();
    ASSERT_TRUE (waiting::waitUntil ([&] { return ! rig.done().empty(); }));
    ASSERT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    EXPECT_EQ (rig.done(), (std::vector<int> { 6 }));
    EXPECT_EQ (rig.loader.getAskedProgram(), -1);

    // Run by the caller instead: it runs on the calling thread, and nothing is left to run.
    rig.notNow = true;
    rig.loader.askForProgram (2);
    ASSERT_TRUE (waiting::waitUntil ([&] { return rig.refused.load() == 2; }));
    ASSERT_TRUE (rig.loader.waitUntilIdle (waiting::patientMs));
    rig.notNow = false;
    std::thread::id ranOn;
    EXPECT_TRUE (rig.loader.runWaitingHere ([&] (const DeferredLoader::Request& r)
    {
        ranOn = std::this_thread::get_id();
        return rig.record (r);
    }));
    EXPECT_EQ (ranOn, std::this_thread::get_id());
    EXPECT_FALSE (rig.loader.runWaitingHere ([&] (const DeferredLoader::Request& r) { return rig.record (r); }));
    EXPECT_EQ (rig.done(), (std::vector<int> { 6, 2 }));
    EXPECT_EQ (rig.loader.getAskedProgram(), -1);
}

// A resume() that comes while the thread finds it cannot run a request (a prepare racing the
// check) is never lost: the request runs.
TEST (DeferredLoader, AResumeDuringARefusalIsNeverLost)
{
    for (int round = 0; round < 200; ++round)
    {
        LoaderRig rig;
        rig.notNow = true;
        rig.loader.askForProgram (round % 7);
        std::thread prepare ([&]
        {
            if (round % 2 == 0)
                waiting::waitUntil ([&] { return rig.inside.load() || rig.refused.load() > 0; });

            rig.notNow = false;
            rig.loader.resume();
        });
        prepare.join();

        ASSERT_TRUE (waiting::waitUntil ([&] { return ! rig.done().empty(); })) << "round " << round;
        EXPECT_EQ (rig.done(), (std::vector<int> { round % 7 }));
    }
}

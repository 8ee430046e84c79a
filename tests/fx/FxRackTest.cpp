/*
 * Checks the factory's name lookup and the rack that holds effect modules in order. The tests
 * rebuild a chain from a comma-separated string while keeping surviving modules as the same
 * objects. They adopt modules and storage made ahead of a chain change, bound moves and removals,
 * and check that parameters, play state, processing, prepare and release reach the right modules.
 * A spy module counts the rack's calls where the test needs them, and makeRack builds chains from
 * factory names.
 */
#include "fx/FxModuleFactory.h"
#include "fx/FxRack.h"

#include <gtest/gtest.h>

namespace
{
// Records what the chain does to it.
struct SpyModule : IFxModule
{
    const char* name;
    bool enabled = true;
    // Call counters the routing test reads to prove which modules the rack reached and which it
    // skipped.
    int prepares = 0, processed = 0, playStates = 0, releases = 0;
    // Every parameter index handed to this spy, in arrival order, so the test can see which owner
    // got it.
    std::vector<unsigned> received;

    explicit SpyModule (const char* n) : name (n) {}
    void prepare (double, int) override { ++prepares; }
    void release() override { ++releases; }
    void process (float*, float*, int, int, double) override { ++processed; }
    void setPlayState (double, int, bool, bool) override { ++playStates; }
    bool setParameter (unsigned index, float) override { received.push_back (index); return true; }
    // Claims indices 65 to 77 inclusive, so index 70 is owned by both spies and index 20 by
    // neither.
    bool ownsParameter (unsigned index) const override { return index >= 65 && index <= 77; }
    bool isEnabled() const override { return enabled; }
    const char* getName() const override { return name; }
};

// Modules are appended in the listed order, so getModule (0) is the first name given.
FxRack makeRack (std::initializer_list<const char*> names)
{
    FxRack rack;
    for (auto* n : names)
        rack.append (createFxModule (n));
    return rack;
}
} // namespace

TEST (FxRack, FactoryKnowsExactlyTheElevenNames)
{
    for (auto* name : fxModuleTypeNames)
    {
        auto module = createFxModule (name);
        ASSERT_NE (module, nullptr) << name;
        EXPECT_STREQ (module->getName(), name);
        EXPECT_TRUE (module->ownsParameter ((unsigned) fxModuleEnableParameterIndex (name))) << name;
    }

    // Names must match exactly: a different case, a leading or trailing space, or an empty string
    // gives no module and an enable index of -1.
    for (auto* bad : { "Eq", " EQ", "", "eq", "Chorus " })
    {
        EXPECT_EQ (createFxModule (bad), nullptr) << bad;
        EXPECT_EQ (fxModuleEnableParameterIndex (bad), -1) << bad;
    }
}

TEST (FxRack, ChainFromNamesTable)
{
    struct Case { const char* chain; const char* expected; };
    const Case cases[] = {
        { "EQ,Chorus", "EQ,Chorus" },
        { "Chorus,,Echo", "Chorus,Echo" },
        { "Chorus, Echo", "Chorus" },
        { "Echo,Echo", "Echo,Echo" },
        { "Bogus,Reverb", "Reverb" },
        { "", "" },
        { "Limiter,Compressor,Reverb,Echo,Chorus", "Limiter,Compressor,Reverb,Echo,Chorus" },
    };

    for (auto& c : cases)
    {
        // Each case starts from a fresh five-module rack. An empty piece is skipped, a piece with
        // a space or an unknown name is dropped, and a repeated name yields two modules.
        auto rack = makeRack ({ "Chorus", "Echo", "Reverb", "Compressor", "Limiter" });
        // Kept before the rebuild so the loop below can check that any surviving Chorus is this
        // very object.
        auto* chorus = rack.getModule (0);
        rack.setChainFromNames (FxRack::splitChainString (c.chain));
        EXPECT_EQ (rack.getChainString(), c.expected) << c.chain;

        // A module that stays is the same object, with its state.
        for (int i = 0; i < rack.size(); ++i)
            if (juce::String (rack.getModule (i)->getName()) == "Chorus")
            {
                EXPECT_EQ (rack.getModule (i), chorus) << c.chain;
            }
    }
}

TEST (FxRack, PlannedModulesAreUsedInsteadOfNewOnes)
{
    auto rack = makeRack ({ "Chorus", "Echo" });
    rack.prepare (48000.0, 256);
    const auto names = FxRack::splitChainString ("Bass,Echo,EQ,Echo");

    // Only names the current chain cannot cover are built here. The chain holds one Echo, so Bass,
    // EQ and the second Echo are new.
    auto spares = rack.makeModulesFor (names, 48000.0, 256);
    ASSERT_EQ (spares.size(), 3u); // Bass, EQ and a second Echo
    std::vector<IFxModule*> planned;
    for (auto& m : spares)
        planned.push_back (m.get());

    // Room for the grown chain is made first; using it keeps every module where it was.
    auto* echo = rack.getModule (1);
    // The returned list has room for at least five entries and is made outside the rack.
    auto room = rack.makeRoomFor ((size_t) rack.size() + spares.size());
    ASSERT_GE (room.capacity(), 5u);
    // The chain moves into the given storage and leaves the list empty. The order and the module
    // objects stay as they were.
    rack.useRoom (room);
    EXPECT_EQ (rack.getChainString(), "Chorus,Echo");
    EXPECT_EQ (rack.getModule (1), echo);
    EXPECT_TRUE (room.empty());
    // The rack can already hold five entries, so asking for five again returns a list with no
    // capacity.
    EXPECT_EQ (rack.makeRoomFor (5).capacity(), 0u); // already there: nothing to make

    FxRack::ModuleList removed;
    // Spares are taken in the order the names need them, and the existing Echo is reused at its
    // new position. The dropped Chorus is handed back through removed instead of staying in the
    // rack.
    rack.setChainFromNames (names, spares, removed);

    EXPECT_EQ (rack.getChainString(), "Bass,Echo,EQ,Echo");
    EXPECT_EQ (rack.getModule (0), planned[0]);
    EXPECT_EQ (rack.getModule (1), echo);
    EXPECT_EQ (rack.getModule (2), planned[1]);
    EXPECT_EQ (rack.getModule (3), planned[2]);
    ASSERT_EQ (removed.size(), 1u);
    EXPECT_STREQ (removed[0]->getName(), "Chorus");
}

TEST (FxRack, MoveAndRemoveBounds)
{
    struct Case { int from, to; const char* expected; };
    // move takes the module out and inserts it at the target, so 0 to 2 gives Bass,EQ,Chorus. A
    // target past the end, a negative source or a move onto itself leaves the order unchanged.
    for (auto c : { Case { 0, 2, "Bass,EQ,Chorus" }, Case { 2, 0, "EQ,Chorus,Bass" }, Case { 1, 5, "Chorus,Bass,EQ" },
                    Case { -1, 0, "Chorus,Bass,EQ" }, Case { 1, 1, "Chorus,Bass,EQ" } })
    {
        auto rack = makeRack ({ "Chorus", "Bass", "EQ" });
        rack.move (c.from, c.to);
        EXPECT_EQ (rack.getChainString(), c.expected) << c.from << " -> " << c.to;
    }

    auto rack = makeRack ({ "Chorus", "Bass" });
    // Indices outside the chain on either side are ignored, and only the valid remove (0) changes
    // it.
    rack.remove (7);
    rack.remove (-1);
    EXPECT_EQ (rack.getChainString(), "Chorus,Bass");
    rack.remove (0);
    EXPECT_EQ (rack.getChainString(), "Bass");
}

TEST (FxRack, RoutingPlayStateAndProcessing)
{
    FxRack rack;
    auto first = std::make_unique<SpyModule> ("Echo");
    auto second = std::make_unique<SpyModule> ("Echo");
    auto* a = first.get();
    auto* b = second.get();
    rack.append (std::move (first));
    rack.append (std::move (second));

    // Only the first owner of an index receives it.
    EXPECT_TRUE (rack.setParameter (70, 0.5f));
    // No module owns index 20, so the rack reports it as unhandled.
    EXPECT_FALSE (rack.setParameter (20, 0.5f));
    EXPECT_EQ (a->received, std::vector<unsigned> { 70 });
    EXPECT_TRUE (b->received.empty());

    // A disabled module gets the play state but is not processed.
    b->enabled = false;
    float l[8] {}, r[8] {};
    rack.setPlayState (1.0, 2, false, false);
    rack.process (l, r, 0, 8, 120.0);
    EXPECT_EQ (a->playStates, 1);
    EXPECT_EQ (b->playStates, 1);
    EXPECT_EQ (a->processed, 1);
    EXPECT_EQ (b->processed, 0);

    // Appending to a prepared chain prepares the newcomer; prepare and release reach all.
    rack.prepare (48000.0, 64);
    auto third = std::make_unique<SpyModule> ("Bass");
    auto* c = third.get();
    rack.append (std::move (third));
    // The rack was prepared before this append, so this prepare came from append itself.
    EXPECT_EQ (c->prepares, 1);
    rack.release();
    EXPECT_EQ (a->releases + b->releases + c->releases, 3);
    // After release the rack reports itself unprepared.
    EXPECT_FALSE (rack.isPrepared());
}

#include "data/DataTestHelpers.h"
#include "data/RecentBuilds.h"

#include <gtest/gtest.h>

namespace
{
using Builds = RecentBuilds<std::vector<float>>;

// The source of item `name` read from a real file in its present version.
BuildSource sourceOf (const juce::File& file, const juce::String& name)
{
    return { { file.getFullPathName(), name }, FileIdentity::of (file) };
}

std::shared_ptr<const std::vector<float>> buildOf (float value)
{
    return std::make_shared<const std::vector<float>> (4, value);
}

// The names of `names` that are kept, asked in that order (each ask makes it the most recent).
juce::StringArray keptOf (Builds& builds, const juce::File& file, const juce::StringArray& names)
{
    juce::StringArray kept;

    for (const auto& name : names)
        if (builds.find (sourceOf (file, name)) != nullptr)
            kept.add (name);

    return kept;
}
} // namespace

TEST (RecentBuilds, TheLeastRecentlyUsedGiveWayToEitherBound)
{
    TempFolder temp;
    const auto file = temp / "bank.orv";
    ASSERT_TRUE (file.replaceWithText ("one version"));

    struct Case
    {
        const char* what;
        size_t maxItems, maxBytes;
        juce::StringArray kept;
    };

    // "a", "b", "c" kept in that order, "a" used again, then "d" (twice the size of the others).
    const Case cases[] = {
        { "room for all", 8, 1000, { "a", "b", "c", "d" } },
        { "three items", 3, 1000, { "a", "c", "d" } },
        { "thirty bytes", 8, 30, { "a", "d" } },
        { "a single item", 1, 1000, { "d" } },
        { "nineteen bytes, too few for d alone", 8, 19, { "c" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Builds builds (c.maxItems, c.maxBytes);

        for (const auto* name : { "a", "b", "c" })
            builds.keep (sourceOf (file, name), buildOf (1.0f), 10);

        builds.find (sourceOf (file, "a"));
        builds.keep (sourceOf (file, "d"), buildOf (2.0f), 20);

        EXPECT_EQ (keptOf (builds, file, { "a", "b", "c", "d" }), c.kept);
        EXPECT_LE (builds.size(), c.maxItems);
        EXPECT_LE (builds.bytesKept(), c.maxBytes);
    }
}

TEST (RecentBuilds, ABuildIsFoundOnlyUnderTheVersionOfTheFileItCameFrom)
{
    TempFolder temp;
    const auto file = temp / "bank.orv";
    ASSERT_TRUE (file.replaceWithText ("first"));
    Builds builds (8, 1000);

    const auto first = buildOf (1.0f);
    builds.keep (sourceOf (file, "a"), first, 16);
    builds.keep (sourceOf (file, "b"), buildOf (3.0f), 16);
    EXPECT_EQ (builds.find (sourceOf (file, "a")), first);

    // Replaced by another file of the same size: not the version read, and the old build is
    // dropped when met.
    const auto oldVersion = sourceOf (file, "a");
    ASSERT_TRUE (file.replaceWithText ("again"));
    EXPECT_NE (sourceOf (file, "a"), oldVersion);
    EXPECT_EQ (builds.find (sourceOf (file, "a")), nullptr);
    EXPECT_EQ (builds.find (oldVersion), nullptr);
    EXPECT_EQ (builds.size(), 1u);

    // A build of the new version takes the place of any other version of it.
    const auto second = buildOf (2.0f);
    builds.keep (oldVersion, first, 16);
    builds.keep (sourceOf (file, "a"), second, 16);
    EXPECT_EQ (builds.find (sourceOf (file, "a")), second);
    EXPECT_EQ (builds.find (oldVersion), nullptr);

    // A file that is gone has no version to find.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (sourceOf (file, "a").file.exists);
    EXPECT_EQ (builds.find (sourceOf (file, "a")), nullptr);

    // Whoever still holds a dropped build keeps it as it was.
    EXPECT_EQ (*first, std::vector<float> (4, 1.0f));
    EXPECT_EQ (*second, std::vector<float> (4, 2.0f));
}

#pragma once

#include "FileIdentity.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <vector>

// Where a build came from: what was read (a bank file's path, the entry, the shape it was read
// as), one field each, and the version of the file it was read from. The fields stay apart
// because names and entries come unchecked from bank files: joined into one text, two entries
// of one bank could read the same and be served one build.
struct BuildSource
{
    juce::StringArray what;
    FileIdentity file;

    bool operator== (const BuildSource& other) const noexcept { return what == other.what && file == other.file; }
    bool operator!= (const BuildSource& other) const noexcept { return ! operator== (other); }
};

// What was built from bank entries, kept for the loads that need it again: the most recently
// used first, at most `maxItems` builds and `maxBytes` together. A build is found only under
// the file version it was read from, so a file rewritten since is read again, and the old
// version's build is dropped once it is met. Builds are shared as const and never changed;
// a dropped one lives on while someone still holds it. Not thread-safe: the owner serialises
// every call, and a dropped build may be freed inside any of them.
template <typename Built>
class RecentBuilds
{
public:
    RecentBuilds (size_t maxItemsKept, size_t maxBytesKept) : maxItems (maxItemsKept), maxBytes (maxBytesKept) {}

    // The build of that source, made the most recent; null when none is kept.
    std::shared_ptr<const Built> find (const BuildSource& source)
    {
        const auto found = std::find_if (items.begin(), items.end(), [&] (const Item& i) { return i.source.what == source.what; });

        if (found == items.end())
            return nullptr;

        if (found->source.file != source.file)
        {
            items.erase (found); // another version of the file
            return nullptr;
        }

        std::rotate (items.begin(), found, found + 1);
        return items.front().built;
    }

    // Keeps a build as the most recent, in place of any other version of its source; the least
    // recent give way until both bounds hold. A build larger than the byte bound is not kept.
    void keep (const BuildSource& source, std::shared_ptr<const Built> built, size_t bytes)
    {
        items.erase (std::remove_if (items.begin(), items.end(), [&] (const Item& i) { return i.source.what == source.what; }),
                     items.end());

        if (built == nullptr || bytes > maxBytes || maxItems == 0)
            return;

        items.insert (items.begin(), Item { source, std::move (built), bytes });

        while (items.size() > maxItems || bytesKept() > maxBytes)
            items.pop_back();
    }

    size_t size() const noexcept { return items.size(); }

    size_t bytesKept() const noexcept
    {
        size_t total = 0;

        for (const auto& i : items)
            total += i.bytes;

        return total;
    }

private:
    struct Item
    {
        BuildSource source;
        std::shared_ptr<const Built> built;
        size_t bytes = 0;
    };

    std::vector<Item> items; // the most recently used first
    size_t maxItems, maxBytes;
};

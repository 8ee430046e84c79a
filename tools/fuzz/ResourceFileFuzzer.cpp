// Feeds arbitrary bytes to the container reader: open, read every entry (whole, bounded and
// as stored), check a signature.
#include "FuzzEntryPoint.h"
#include "FuzzTempFile.h"

#include "data/ResourceFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = fuzzScratchFile();

    if (! writeFuzzInput (file, data, size))
        return 0;

    ResourceFile container;
    container.setEntrySizeLimit (16 * 1024 * 1024); // keeps each run's memory small
    juce::String error;

    if (! container.open (file.getFullPathName(), error))
        return 0;

    for (int i = 0; i < (int) container.getEntries().size(); ++i)
    {
        juce::MemoryBlock content;
        container.readEntryAt (i, content);
        container.readEntryAt (i, content, 4096);
        container.readEntry (container.getEntries()[(size_t) i].getName());
        container.readStoredPrefixAt (i, content, 4096);

        // Where a rewrite would copy the entry from must lie inside the file.
        StoredPayload payload;

        if (container.getStoredPayload (i, payload) && payload.offset + payload.size > (std::uint64_t) size)
            std::abort();
    }

    // A small fixed key: the check must fail cleanly, never crash.
    container.verifySignature ("11,a3c5f7e9b1d3", error, true);
    return 0;
}

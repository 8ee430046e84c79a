#pragma once

#include "ResourceEntry.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct z_stream_s;

// The bytes a container's signature vouches for, produced one chunk at a time: the decoded
// content of every record except "__SIG__", in directory order, each looked up by its name as
// a reader would (a repeated name gives its first record's content again). Memory stays at a
// couple of chunks whatever the directory claims, so a hostile file cannot make the check
// allocate its way out of memory by pointing many records at one large payload.
//
// Reading ends early and failed() turns true at the first entry that cannot be read whole
// (outside the file, stored or decoded beyond the entry limit, a damaged gzip stream), or
// once the bytes produced pass the total limit.
class SignedContentStream final : public juce::InputStream
{
public:
    SignedContentStream (const juce::File& file, const std::vector<ResourceEntry>& entries, size_t entryLimit,
                         std::uint64_t totalLimit);
    ~SignedContentStream() override;

    bool failed() const noexcept { return hasFailed; }

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return bufferPos == bufferFill && (hasFailed || ended); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return (juce::int64) produced; }
    bool setPosition (juce::int64) override { return false; }

private:
    bool refill();
    bool startNextEntry();
    bool decodeChunk (size_t& got);
    bool fail();

    juce::FileInputStream input;
    const std::vector<ResourceEntry>& entries;
    std::vector<std::uint32_t> firstOfName; // for each record, the first record of its name
    const size_t entryLimit;
    const std::uint64_t totalLimit;
    std::uint64_t fileLength = 0;

    juce::HeapBlock<char> storedChunk, decodedChunk;
    size_t bufferPos = 0, bufferFill = 0;
    std::uint64_t produced = 0, decodedTotal = 0;

    size_t nextRecord = 0;
    bool inEntry = false, compressed = false, hasFailed = false, ended = false;
    std::uint64_t storedLeft = 0, entryDecoded = 0;
    std::unique_ptr<z_stream_s> inflater;

    JUCE_DECLARE_NON_COPYABLE (SignedContentStream)
};

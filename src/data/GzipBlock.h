#pragma once

#include <juce_core/juce_core.h>

// Compresses `source` as one gzip stream (RFC 1952) at level 9; false when the compressor
// produced nothing.
bool gzipCompressBlock (const juce::MemoryBlock& source, juce::MemoryBlock& output);

// Decodes one complete gzip stream. False, with `output` emptied, for a damaged or truncated
// stream, a bad CRC-32 or length trailer, or content larger than `maxOutputBytes`: the caller
// never sees part of a damaged entry.
bool gzipDecompressBlock (const void* data, size_t size, juce::MemoryBlock& output, size_t maxOutputBytes);

// Whether a gzip stream, of which `data` holds the start, decodes to at least one byte; decodes
// no further than that first output. False for an empty stream or one damaged at its start.
bool gzipStartsWithContent (const void* data, size_t size);

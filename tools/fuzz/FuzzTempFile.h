#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <unistd.h>

// One scratch file per fuzzing process, rewritten with each input: the readers under test
// work on files, as they do in the plug-in.
inline const juce::File& fuzzScratchFile()
{
    struct Scratch
    {
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("orvane_fuzz_" + juce::String ((int) getpid()), ".orv", false);
        ~Scratch() { file.deleteFile(); }
    };

    static const Scratch scratch;
    return scratch.file;
}

// Plain stdio: JUCE's file stream syncs to disk on close, which would slow every run.
inline bool writeFuzzInput (const juce::File& file, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (f == nullptr)
        return false;

    const bool ok = size == 0 || std::fwrite (data, 1, size, f) == size;
    return std::fclose (f) == 0 && ok;
}

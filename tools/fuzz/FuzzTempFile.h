#pragma once

#include <juce_core/juce_core.h>

// One scratch file per fuzzing process, rewritten with each input: the readers under test
// work on files, as they do in the plug-in.
inline const juce::File& fuzzScratchFile()
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("orvane_fuzz_" + juce::String (juce::Process::getProcessID()) + ".orv");
        return f;
    }();

    return file;
}

inline bool writeFuzzInput (const juce::File& file, const uint8_t* data, size_t size)
{
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    out.setPosition (0);
    out.truncate();
    return size == 0 || out.write (data, size);
}

#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

// Creates a new folder in the temporary directory that no other test process can be given:
// ctest runs test processes side by side, and a name that is merely free at the moment of
// asking (getNonexistentChildFile) can be handed to two of them at once. mkdir either
// creates the folder or fails, so the folder returned is ours alone.
inline juce::File createUniqueTempFolder (const juce::String& prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto folder = base.getChildFile (prefix + "_" + juce::String ((int) ::getpid()) + "_"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return folder;
    }

    jassertfalse; // the temporary directory is not writable
    return {};
}

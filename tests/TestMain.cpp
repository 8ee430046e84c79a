#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
// The plug-in writes into the user's data folder (the preset store makes its default bank
// there), so the tests point that folder at a temporary one instead of the real home.
struct TemporaryUserData
{
    TemporaryUserData()
    {
       #if JUCE_LINUX || JUCE_BSD
        if (folder.createDirectory())
            setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
       #endif
    }

    ~TemporaryUserData() { folder.deleteRecursively(); }

    // Tests run in parallel processes: each gets a folder of its own.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("orvane_test_user_data_" + juce::String::toHexString (juce::Random().nextInt64()));
};
} // namespace

// Every test runs with JUCE initialised and this thread as the message thread, as a host's
// main thread would be.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporaryUserData userData;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

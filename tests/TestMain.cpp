#include "support/HostXErrors.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace
{
// The plug-in writes into the user's data folder (the preset store makes its default bank
// there), so every test points that folder at a fresh temporary one instead of the real home,
// and no test sees what another left behind, whether each runs in its own process or not.
class TemporaryUserData : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        folder = createUniqueTempFolder ("orvane_test_user_data");

        if (folder == juce::File())
        {
            // Never let a test write into the real user folder.
            std::fprintf (stderr, "cannot create a temporary user data folder\n");
            std::abort();
        }

       #if JUCE_LINUX || JUCE_BSD
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
       #endif
    }

    void OnTestEnd (const ::testing::TestInfo&) override { folder.deleteRecursively(); }

    juce::File folder;
};

// JUCE opens the X libraries itself and closes them when the last window system user goes.
// Their caches (libXcursor's theme, for one) are held from the libraries' own globals, so once
// a library is unmapped LeakSanitizer finds those blocks unreachable and calls them leaks of an
// unknown module. Keeping the libraries mapped for the whole run leaves them reachable.
void keepXLibrariesLoaded()
{
   #if JUCE_LINUX || JUCE_BSD
    for (auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrandr.so.2" })
        dlopen (name, RTLD_LAZY | RTLD_NODELETE);
   #endif
}
} // namespace

// Every test runs with JUCE initialised and this thread as the message thread, as a host's
// main thread would be.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    keepXLibrariesLoaded();
    hostXErrors::install();
    ::testing::UnitTest::GetInstance()->listeners().Append (new TemporaryUserData());
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

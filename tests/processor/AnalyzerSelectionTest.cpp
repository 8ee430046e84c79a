#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "engine/VoiceKernels.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Data folders for one test: the factory root (the built bundle's, or an empty folder) and
// an empty user root.
struct Roots
{
    explicit Roots (bool withFactoryBanks)
        : roots (withFactoryBanks ? bundleResources() : temp / "factory", temp / "user")
    {
        (temp / "user/Analyzers").createDirectory();
        (temp / "user/Voices").createDirectory();
    }

    juce::File userAnalyzers() const { return temp / "user/Analyzers"; }
    juce::File userVoices() const { return temp / "user/Voices"; }

    TempFolder temp;
    ScopedResourceRoots roots;
};
} // namespace

TEST (AnalyzerSelection, ANewInstanceSelectsBark24AndItsPreciseVoice)
{
    Roots roots (true);
    OrvaneAudioProcessor p;

    EXPECT_EQ (p.getCurrentAnalyzerName(), "Modern/Bark 24");
    EXPECT_EQ (p.getCurrentVoiceName(), "Modern/Bark 24/Precise");
    EXPECT_EQ (p.getAnalyzer().getNumBands(), 24);
    ASSERT_NE (p.getVoiceKernels(), nullptr);
    EXPECT_EQ (p.getVoiceKernels()->numBands, 24);
    EXPECT_FALSE (p.isPresetModified());

    // Preparing builds the band matrix again for the new rate; the voice stays, and nothing the
    // preset holds has changed.
    p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (p.getAnalyzer().getNumBands(), 24);
    EXPECT_EQ (p.getCurrentVoiceName(), "Modern/Bark 24/Precise");
    EXPECT_FALSE (p.isPresetModified());
}

TEST (AnalyzerSelection, TheVoiceFollowsTheAnalyzerByTechnique)
{
    Roots roots (true);
    OrvaneAudioProcessor p;

    ASSERT_TRUE (p.loadVoice ("Modern/Bark 24/Punch"));
    EXPECT_EQ (p.getCurrentVoiceName(), "Modern/Bark 24/Punch");

    // The new analyzer gets its voice of the technique loaded last.
    ASSERT_TRUE (p.loadAnalyzer ("Classic/Studio 16"));
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Classic/Studio 16");
    EXPECT_EQ (p.getCurrentVoiceName(), "Classic/Studio 16/Punch");
    EXPECT_EQ (p.getAnalyzer().getNumBands(), 16);
    EXPECT_EQ (p.getVoiceKernels()->numBands, 16);

    // A voice built for another analyzer is refused and changes nothing.
    EXPECT_FALSE (p.loadVoice ("Modern/Bark 24/Precise"));
    EXPECT_EQ (p.getCurrentVoiceName(), "Classic/Studio 16/Punch");
    EXPECT_FALSE (p.loadVoice ("No/Such voice"));
    EXPECT_FALSE (p.loadAnalyzer ("No/Such analyzer"));
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Classic/Studio 16");

    // An earlier analyzer name loads the current one; a style name finds the voice.
    ASSERT_TRUE (p.loadAnalyzer ("Precision 22"));
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Classic/Precision 22");
    EXPECT_EQ (p.getCurrentVoiceName(), "Classic/Precision 22/Punch");
    ASSERT_TRUE (p.loadVoice ("Precision 22/Precise"));
    EXPECT_EQ (p.getCurrentVoiceName(), "Classic/Precision 22/Precise");
}

TEST (AnalyzerSelection, LoadsOutsideAPresetLoadMarkThePresetModified)
{
    Roots roots (true);
    OrvaneAudioProcessor p;
    p.setPresetModified (false);
    ASSERT_TRUE (p.loadVoice ("Modern/Bark 24/Punch"));
    EXPECT_TRUE (p.isPresetModified());

    p.setPresetModified (false);
    ASSERT_TRUE (p.loadAnalyzer ("Modern/Thirds 24"));
    EXPECT_TRUE (p.isPresetModified());
}

TEST (AnalyzerSelection, VoiceChoiceOrderForANewAnalyzer)
{
    Roots roots (false);
    writeAnalyzerBank (roots.userAnalyzers().getChildFile ("A.orv"),
                       { { "Modern/Bark 24", 4 }, { "Lonely", 3 }, { "MinOnly", 4 }, { "FirstOnly", 4 } });
    writeVoiceBank (roots.userVoices().getChildFile ("V.orv"), {
        { "Modern/Bark 24/Precise A", "Modern/Bark 24", "Precise", "ifft_lin" },
        { "Modern/Bark 24/Min", "Modern/Bark 24", "Soft", "ifft_min" },
        { "Modern/Bark 24/Precise B", "Modern/Bark 24", "Precise", "ifft_lin" },
        { "MinOnly/Min A", "MinOnly", "Soft", "ifft_min" },
        { "MinOnly/Min B", "MinOnly", "Soft", "ifft_min" },
        { "MinOnly/Other", "MinOnly", "Bright", "ifft_lin" },
        { "FirstOnly/One", "FirstOnly", "Bright", "ifft_lin" },
        { "FirstOnly/Two", "FirstOnly", "Warm", "ifft_lin" },
    });

    OrvaneAudioProcessor p;

    // "Precise" before any voice was loaded: the last of that technique.
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Modern/Bark 24");
    EXPECT_EQ (p.getCurrentVoiceName(), "Modern/Bark 24/Precise B");

    // No "Precise" voice: the last minimum-phase one.
    ASSERT_TRUE (p.loadAnalyzer ("MinOnly"));
    EXPECT_EQ (p.getCurrentVoiceName(), "MinOnly/Min B");

    // Neither: the first. (The technique asked for is now "Soft".)
    ASSERT_TRUE (p.loadAnalyzer ("FirstOnly"));
    EXPECT_EQ (p.getCurrentVoiceName(), "FirstOnly/One");

    // No voice at all: the carrier has no kernels.
    ASSERT_TRUE (p.loadAnalyzer ("Lonely"));
    EXPECT_EQ (p.getCurrentVoiceName(), "");
    EXPECT_TRUE (p.getVoiceKernels() == nullptr || p.getVoiceKernels()->isEmpty());
    EXPECT_EQ (p.getAnalyzer().getNumBands(), 3);

    // Selecting an analyzer keeps a current voice that is built for it.
    ASSERT_TRUE (p.loadAnalyzer ("MinOnly"));
    ASSERT_TRUE (p.loadVoice ("MinOnly/Other"));
    ASSERT_TRUE (p.loadAnalyzer ("MinOnly"));
    EXPECT_EQ (p.getCurrentVoiceName(), "MinOnly/Other");
}

// A voice that cannot be read must not leave the previous analyzer's voice on the new bands
// (nor its name in the state): the next candidate is tried, and without one no voice is left.
TEST (AnalyzerSelection, AVoiceThatFailsToLoadGivesWayToTheNext)
{
    Roots roots (false);
    writeAnalyzerBank (roots.userAnalyzers().getChildFile ("A.orv"), { { "Modern/Bark 24", 4 }, { "Mixed", 3 }, { "Broken", 5 } });
    TestVoice unreadablePrecise { "Mixed/Precise", "Mixed", "Precise", "ifft_lin", 3 };
    unreadablePrecise.stored = false;
    TestVoice unreadableMin { "Mixed/Min", "Mixed", "Soft", "ifft_min", 3 };
    unreadableMin.stored = false;
    TestVoice unreadableOnly { "Broken/Only", "Broken", "Precise", "ifft_min", 5 };
    unreadableOnly.stored = false;
    writeVoiceBank (roots.userVoices().getChildFile ("V.orv"), {
        { "Modern/Bark 24/Precise", "Modern/Bark 24", "Precise", "ifft_lin" },
        { "Mixed/Bright", "Mixed", "Bright", "ifft_lin", 3 },
        unreadablePrecise,
        unreadableMin,
        unreadableOnly,
    });

    OrvaneAudioProcessor p;
    ASSERT_EQ (p.getCurrentVoiceName(), "Modern/Bark 24/Precise");

    // The preferred voices (technique, then minimum phase) cannot be read: the remaining one.
    ASSERT_TRUE (p.loadAnalyzer ("Mixed"));
    EXPECT_EQ (p.getCurrentVoiceName(), "Mixed/Bright");
    ASSERT_NE (p.getVoiceKernels(), nullptr);
    EXPECT_EQ (p.getVoiceKernels()->numBands, 3);

    // None can be read: no voice, as for an analyzer without voices.
    ASSERT_TRUE (p.loadAnalyzer ("Broken"));
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Broken");
    EXPECT_EQ (p.getCurrentVoiceName(), "");
    EXPECT_TRUE (p.getVoiceKernels() == nullptr || p.getVoiceKernels()->isEmpty());

    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    const auto state = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (state->getStringAttribute ("voice"), "");
}

TEST (AnalyzerSelection, WithoutBark24TheFirstAnalyzerIsSelected)
{
    Roots roots (false);
    writeAnalyzerBank (roots.userAnalyzers().getChildFile ("A.orv"), { { "Zed", 2 }, { "Alpha", 2 } });

    OrvaneAudioProcessor p;
    EXPECT_EQ (p.getCurrentAnalyzerName(), "Zed");
    EXPECT_EQ (p.getCurrentVoiceName(), "");
}

TEST (AnalyzerSelection, AnEmptyLibrarySelectsNothingAndStillRuns)
{
    Roots roots (false);
    OrvaneAudioProcessor p;
    EXPECT_EQ (p.getCurrentAnalyzerName(), "");
    EXPECT_EQ (p.getCurrentVoiceName(), "");
    EXPECT_EQ (p.getAnalyzer().getNumBands(), 0);
    EXPECT_FALSE (p.loadAnalyzer ("Modern/Bark 24"));

    p.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (AnalyzerSelection, RescanFindsNewBanksAndKeepsTheCurrentSelection)
{
    Roots roots (false);
    writeAnalyzerBank (roots.userAnalyzers().getChildFile ("A.orv"), { { "First", 2 } });
    OrvaneAudioProcessor p;
    ASSERT_EQ (p.getCurrentAnalyzerName(), "First");

    roots.userAnalyzers().getChildFile ("A.orv").deleteFile();
    writeAnalyzerBank (roots.userAnalyzers().getChildFile ("B.orv"), { { "Second", 5 } });
    p.rescanLibraries();

    EXPECT_EQ (p.getCurrentAnalyzerName(), "First");
    EXPECT_EQ (p.getAnalyzer().getNumBands(), 2);
    EXPECT_EQ (p.getVoiceLibrary().findAnalyzer ("First"), -1);
    ASSERT_TRUE (p.loadAnalyzer ("Second"));
    EXPECT_EQ (p.getAnalyzer().getNumBands(), 5);
}

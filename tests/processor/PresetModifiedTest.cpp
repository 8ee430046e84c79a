// The preset shows as modified only after a change of what it holds: a value, the effect chain,
// or an analyzer, voice or sequence chosen. What a host does around a restore (preparing at the
// same rate or another, activating again, handing back values the plug-in holds already) and
// choosing what is current again change nothing.
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/BuiltBundle.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace preset_modified_test
{
namespace
{
struct Fixture : ::testing::Test
{
    TempFolder temp;
    // Declared after temp, so it is built after the folder exists and destroyed before the folder
    // goes.
    const ScopedResourceRoots roots { bundleResources(), temp / "user" };
};

using PresetModified = Fixture;

// Checks the flag as it travels in saved state, not only the live getter: the state is serialised,
// parsed back as XML and its "presetDirty" attribute read. A blob that doesn't parse counts as
// unmodified.
bool savedModified (OrvaneAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    return xml != nullptr && xml->getBoolAttribute ("presetDirty");
}

// Hands every parameter back the value it holds, as a host syncing its list does.
void setEveryValueToWhatItIs (OrvaneAudioProcessor& p)
{
    // Writing back the value a parameter already holds must not count as a change, since the cases
    // using this expect no mark afterwards.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getValue());
}

using Step = std::function<void (OrvaneAudioProcessor&)>;
} // namespace

TEST_F (PresetModified, NothingAHostDoesAroundARestoreMarksIt)
{
    // A state saved unmodified, right after a program was picked.
    juce::MemoryBlock saved;
    {
        // The source lives in its own scope, so only the saved block carries over into the cases.
        OrvaneAudioProcessor source;
        source.prepareToPlay (48000.0, 256);
        source.setCurrentProgram (3);
        // Asserted here so that any mark seen later comes from the restore or from what a case
        // does around it.
        ASSERT_FALSE (source.isPresetModified());
        source.getStateInformation (saved);
    }

    struct Case
    {
        const char* what;
        Step before, after;
    };

    const Step none = [] (OrvaneAudioProcessor&) {};
    const Step prepareAtTheSameRate = [] (OrvaneAudioProcessor& p) { p.prepareToPlay (48000.0, 256); };
    const Step prepareAtAnotherRate = [] (OrvaneAudioProcessor& p) { p.prepareToPlay (96000.0, 128); };
    const Step activateAgain = [] (OrvaneAudioProcessor& p)
    {
        p.releaseResources();
        p.prepareToPlay (48000.0, 256);
    };

    // Each case runs one step before setStateInformation and one after; "none" leaves that side
    // empty.
    const Case cases[] = {
        { "restored, then prepared at the same rate", none, prepareAtTheSameRate },
        { "restored, then prepared at another rate", none, prepareAtAnotherRate },
        { "prepared, restored, then activated again", prepareAtTheSameRate, activateAgain },
        { "prepared, restored, every value handed back, prepared again",
          prepareAtTheSameRate,
          [] (OrvaneAudioProcessor& p)
          {
              setEveryValueToWhatItIs (p);
              // Picks the program index that is already current, as a host re-syncing its program
              // list would.
              p.setCurrentProgram (p.getCurrentProgram());
              p.prepareToPlay (48000.0, 256);
          } },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so a mark left by one case cannot carry into the next.
        OrvaneAudioProcessor p;
        c.before (p);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        c.after (p);
        EXPECT_FALSE (p.isPresetModified()) << c.what;
        // Both the live flag and the flag written into saved state must stay clear.
        EXPECT_FALSE (savedModified (p)) << c.what;
    }
}

TEST_F (PresetModified, AProgramPickedBeforeTheFirstPrepareStaysUnmodified)
{
    OrvaneAudioProcessor p;
    // The program is picked before any prepareToPlay, and the prepare that follows must not mark
    // it.
    p.setCurrentProgram (5);
    p.prepareToPlay (44100.0, 512);
    EXPECT_FALSE (p.isPresetModified());

    // Choosing again what is current changes nothing the preset holds.
    EXPECT_TRUE (p.loadAnalyzer (p.getCurrentAnalyzerName()));
    EXPECT_TRUE (p.loadVoice (p.getCurrentVoiceName()));
    EXPECT_FALSE (p.isPresetModified());
}

TEST_F (PresetModified, EveryChangeOfWhatThePresetHoldsMarksIt)
{
    struct Case
    {
        const char* what;
        Step change;
    };

    // Each change is chosen to differ from what program 3 left. VocRel goes to 900 when its
    // normalised value is below 0.5, otherwise to 20. The analyzer alternates between two names,
    // so loading it is never a re-selection.
    const Case cases[] = {
        { "a value", [] (OrvaneAudioProcessor& p) { setRealValue (p, "VocRel", p.getValueTreeState().getParameter ("VocRel")->getValue() < 0.5f ? 900.0f : 20.0f); } },
        { "another analyzer",
          [] (OrvaneAudioProcessor& p)
          { EXPECT_TRUE (p.loadAnalyzer (p.getCurrentAnalyzerName() == "Classic/Studio 16" ? "Modern/Bark 24" : "Classic/Studio 16")); } },
        { "another voice",
          [] (OrvaneAudioProcessor& p)
          {
              const auto& library = p.getVoiceLibrary();

              // Loads the first voice listed for the current analyzer whose name differs from the
              // current one; if every listed voice has the current name, the case fails.
              for (const int index : library.getVoicesForAnalyzer (p.getCurrentAnalyzerName()))
                  if (const auto name = library.getVoices()[(size_t) index].name; name != p.getCurrentVoiceName())
                  {
                      EXPECT_TRUE (p.loadVoice (name));
                      return;
                  }

              ADD_FAILURE() << "no other voice";
          } },
        { "another sequence",
          [] (OrvaneAudioProcessor& p)
          {
              auto& library = p.getSequenceLibrary();

              // Searches the whole sequence library the same way, failing the case when no other
              // name is found.
              for (int i = 0; i < library.size(); ++i)
                  if (const auto name = library.getInfo (i)->name; name != p.getCurrentSequenceName())
                  {
                      EXPECT_TRUE (p.loadSequence (name));
                      return;
                  }

              ADD_FAILURE() << "no other sequence";
          } },
        { "a module removed", [] (OrvaneAudioProcessor& p) { p.removeModule (0); } },
        { "a module moved", [] (OrvaneAudioProcessor& p) { p.moveModule (0, 1); } },
        { "a module added", [] (OrvaneAudioProcessor& p) { p.addModule (p.getFxChainNames().contains ("Bass") ? "Exciter" : "Bass"); } },
    };

    for (const auto& c : cases)
    {
        OrvaneAudioProcessor p;
        // Every case starts from a prepared processor with program 3 picked, confirmed unmodified
        // before the change.
        p.prepareToPlay (48000.0, 256);
        p.setCurrentProgram (3);
        ASSERT_FALSE (p.isPresetModified()) << c.what;
        c.change (p);
        EXPECT_TRUE (p.isPresetModified()) << c.what;
        EXPECT_TRUE (savedModified (p)) << c.what;
    }
}
} // namespace preset_modified_test

#include "support/HostView.h"
#include "support/SdkHost.h"

#include <gtest/gtest.h>

// A session saved right after a program pick, reopened as Qtractor reopens one: the plug-in is
// activated, its state given to the component and the controller, every value handed back as the
// plug-in holds it, the track's program applied again, and the plug-in activated once more (which
// prepares it again). The program comes back unmodified, and so does a session saved from there.

namespace
{
juce::ValueTree stateOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace

TEST (HostLevel, ASessionReopenedAsQtractorDoesShowsItsProgramUnmodified)
{
    juce::MemoryBlock saved;
    int choir = -1;

    {
        SdkHost host (SdkHost::HandlerSet::afterConnecting);
        ASSERT_TRUE (host.isValid()) << host.error;
        host.startProcessing();
        choir = host.programNamed ("Factory / Pads/Choir");
        ASSERT_GT (choir, 0);
        host.setByHost (host.programId, host.programValue (choir));
        saved = host.componentState();
        ASSERT_FALSE ((bool) stateOf (saved)["presetDirty"]) << "saved modified";
    }

    SdkHost reopened (SdkHost::HandlerSet::afterConnecting);
    ASSERT_TRUE (reopened.isValid()) << reopened.error;
    reopened.startProcessing();
    reopened.restoreState (saved);

    for (const auto& [id, value] : reopened.controllerValues())
        reopened.controller->setParamNormalized (id, value);

    reopened.controller->setParamNormalized (reopened.programId, reopened.programValue (choir));
    reopened.component->setActive (true);
    reopened.processBlocks (2, false);

    const auto state = stateOf (reopened.componentState());
    EXPECT_EQ (state["presetName"].toString(), "Pads/Choir");
    EXPECT_FALSE ((bool) state["presetDirty"]) << "the reopened program shows as modified";
}

/*
 * Checks saving and loading presets through the browser and its processor. A save takes its name
 * from the path field or from savePreset, cleans it, and picks the target bank from the selected
 * row or else the first writable bank. It writes the preset through the store and makes it the
 * current, selected preset, or reports the failure in ui.messages. Loading is checked by double
 * click and by the Load button; both move the current-preset mark and fire onPresetsChanged.
 */
#include "browser/BrowserTestSupport.h"
#include "support/ProcessorHarness.h"

namespace
{
// Converts the parameter's normalised 0..1 value back to its real range, so expectations compare
// the same units setRealValue takes.
float realValue (OrvaneAudioProcessor& p, const char* id)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}
} // namespace

TEST_F (BrowserFixture, SaveNormalisesTheNameAndStoresTheValuesInTheSelectedWritableBank)
{
    writeBank ("Mine", { "Lead" });
    start();
    int changes = 0;
    // Counts calls to onPresetsChanged; one save should fire it exactly once.
    browser->onPresetsChanged = [&] { ++changes; };
    setRealValue (*processor, "FilterCut", 1234.5f);
    // The changed value marks the preset as modified, which the save must clear.
    ASSERT_TRUE (processor->isPresetModified());

    // Selecting the bank row makes Mine the target of the save.
    click (*bankRow ("Mine"));
    // Segments are trimmed and the empty one between the two slashes is dropped: " Pads / / Warm "
    // is saved as Pads/Warm.
    browser->getPathField().setText (" Pads / / Warm ", false);
    // triggerClick delivers the click through the message loop, hence the pump.
    browser->findButton ("Save")->triggerClick();
    pump();

    ASSERT_TRUE (ui.messages.empty());
    EXPECT_EQ (storedPresets ("Mine"), (juce::StringArray { "Lead", "Pads/Warm" }));

    // Saved as the host would find it again, current and unmodified, selected in the tree.
    const auto stored = reread();
    const auto params = stored->getPresetParams (0, 1);
    // The stored value is read back as text and compared in real units with the processor's value.
    EXPECT_NEAR (params.getProperty ("FilterCut", {}).toString().getFloatValue(), realValue (*processor, "FilterCut"), 0.01f);
    EXPECT_EQ (params.getProperty ("__FORMAT_VERSION__", {}).toString(), "1");
    EXPECT_TRUE (params.hasProperty ("__FX_CHAIN__"));
    EXPECT_EQ (processor->getCurrentBankName(), "Mine");
    EXPECT_EQ (processor->getCurrentPresetName(), "Pads/Warm");
    EXPECT_FALSE (processor->isPresetModified());
    ASSERT_NE (selectedRow(), nullptr);
    EXPECT_EQ (selectedRow()->getName(), "Pads/Warm");
    // The saved preset is both selected and marked current, and the path field shows its save
    // name.
    EXPECT_TRUE (browser->isCurrentPreset (selectedRow()->getBankIndex(), selectedRow()->getPresetIndex()));
    EXPECT_EQ (browser->getPathField().getText(), "Pads/Warm");
    EXPECT_EQ (changes, 1);
}

// Where a save goes, and what it says when it cannot.
TEST_F (BrowserFixture, SaveGoesToTheFirstWritableBankUnlessAWritableRowIsSelected)
{
    writeBank ("Factory", { "Calm" }, {}, true);
    writeBank ("First", { "Lead" });
    writeBank ("Second", { "Bass" });
    start();

    // A factory row: the first writable bank, in store order.
    click (*presetRow ("Factory", "Calm"));
    // A factory row is never the target: the copy goes to First, the first writable bank in store
    // order, and Factory keeps only Calm.
    browser->savePreset ("Calm");
    EXPECT_EQ (storedPresets ("First"), (juce::StringArray { "Lead", "Calm" }));
    EXPECT_EQ (storedPresets ("Factory"), (juce::StringArray { "Calm" }));

    // A row of a writable bank: that bank. The same name again overwrites without asking.
    click (*presetRow ("Second", "Bass"));
    setRealValue (*processor, "FilterCut", 500.0f);
    // Saving Bass over Bass leaves one entry, shows no message, and the re-read value must be the
    // new one.
    browser->savePreset ("Bass");
    EXPECT_EQ (storedPresets ("Second"), (juce::StringArray { "Bass" }));
    EXPECT_NEAR (reread()->getPresetParams (2, 0).getProperty ("FilterCut", {}).toString().getFloatValue(),
                 realValue (*processor, "FilterCut"), 0.01f);
    EXPECT_TRUE (ui.messages.empty());

    // Nothing but slashes and blanks: a name is asked for.
    browser->savePreset (" / /  ");
    ASSERT_EQ (ui.messages.size(), 1u);
    EXPECT_EQ (ui.messages.front().title, "Save Preset");
    EXPECT_EQ (ui.messages.front().text, "Enter a name for the preset.");
    EXPECT_EQ (ui.messages.front().icon, juce::MessageBoxIconType::WarningIcon);
}

TEST_F (BrowserFixture, SaveWithoutAWritableBankMakesMyPresets)
{
    writeBank ("Factory", { "Calm" }, {}, true);
    start();
    juce::String error;
    // With My Presets deleted, the only bank left is the read-only Factory.
    ASSERT_TRUE (store().deleteBank (bankNamed ("My Presets"), error)) << error; // made at start-up
    browser->rebuildTree();

    browser->savePreset ("Mine");
    EXPECT_EQ (storedPresets ("My Presets"), (juce::StringArray { "Mine" }));
    // The space in the bank name becomes an underscore in its file name.
    EXPECT_TRUE (userPresets().getChildFile ("My_Presets.orv").existsAsFile());
    EXPECT_EQ (processor->getCurrentBankName(), "My Presets");
}

TEST_F (BrowserFixture, SaveThatCannotBeWrittenShowsTheStoresMessage)
{
    writeBank ("Mine", { "Lead" });
    start();
    {
        // Writes to the user folder fail only while this scope lives.
        const BlockedFolder blocked (userPresets());
        browser->savePreset ("New");
    }

    ASSERT_EQ (ui.messages.size(), 1u);
    EXPECT_EQ (ui.messages.front().title, "Save Error");
    EXPECT_TRUE (ui.messages.front().text.isNotEmpty());
    // A failed save does not move the current preset to the new name.
    EXPECT_NE (processor->getCurrentPresetName(), "New");
}

TEST_F (BrowserFixture, DoubleClickOrLoadLoadsThePresetAndMovesTheMark)
{
    writeBank ("Mine", { "Lead", "Pads/Warm" });
    start();
    int changes = 0;
    browser->onPresetsChanged = [&] { ++changes; };

    // A click count of 2 loads at once; Pads/Warm is preset 1 of bank 0 and was written with
    // FilterCut 0.25.
    click (*presetRow ("Mine", "Pads/Warm"), 2);
    EXPECT_EQ (processor->getCurrentPresetName(), "Pads/Warm");
    EXPECT_NEAR (realValue (*processor, "FilterCut"), 0.25f, 1e-3f);
    EXPECT_TRUE (browser->isCurrentPreset (0, 1));

    click (*presetRow ("Mine", "Lead"));
    browser->findButton ("Load")->triggerClick();
    pump();
    EXPECT_EQ (processor->getCurrentPresetName(), "Lead");
    // One change for the double click and one for Load.
    EXPECT_EQ (changes, 2);

    // "Load" on a folder does nothing.
    click (*folderRow ("Mine", "Pads"));
    browser->findButton ("Load")->triggerClick();
    pump();
    EXPECT_EQ (processor->getCurrentPresetName(), "Lead");
    EXPECT_EQ (changes, 2);
}

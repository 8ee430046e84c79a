/*
 * Tests the UiServices dialog layer. The first test drives the real JUCE alert windows: it waits
 * for a modal window, types into its "name" field, closes it with button 1 or 0, and pumps the
 * message loop until the callback reports the answer. The second checks that a FakeUiServices,
 * while it exists, is what orv::uiServices() returns, that it answers queued confirmations in the
 * order they were shown, and that leaving its scope restores the previous services.
 */
#include "support/FakeUiServices.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace
{
juce::AlertWindow* openAlertWindow()
{
    // The window opens asynchronously, so the loop is pumped until a modal component exists; the
    // cast gives null if that component is not an AlertWindow.
    waiting::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}
} // namespace

// The JUCE implementation the plug-in uses: the prompt's answer carries the text typed into
// its "name" field, read before the window goes; the two-button box reports which closed it.
TEST (UiServices, JuceDialogsReportTheirAnswers)
{
    orv::UiServices services;

    struct Case { int button; bool ok; };
    for (auto c : { Case { 1, true }, Case { 0, false } })
    {
        // Both start opposite to the expected answer, so a callback that never writes them fails
        // the checks.
        bool answered = false, ok = ! c.ok;
        juce::String text;

        orv::UiServices::TextPrompt prompt;
        prompt.title = "New Bank";
        prompt.message = "Bank name:";
        prompt.initialText = "My Presets";
        services.showTextPrompt (prompt, [&] (bool o, const juce::String& t) { answered = true; ok = o; text = t; });

        auto* window = openAlertWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "New Bank");
        ASSERT_NE (window->getTextEditor ("name"), nullptr);
        window->getTextEditor ("name")->setText ("Choirs");
        // Button 1 should answer ok and 0 cancel; either way the typed text is expected back.
        window->exitModalState (c.button);

        // The answer comes through the message loop.
        EXPECT_TRUE (waiting::pumpUntil ([&] { return answered; }));
        EXPECT_EQ (ok, c.ok);
        EXPECT_EQ (text, "Choirs");

        bool confirmed = ! c.ok;
        // Reset so the second dialog's callback is awaited afresh.
        answered = false;
        services.showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete", "Sure?", "Delete", "Cancel",
                                  [&] (bool o) { answered = true; confirmed = o; });
        window = openAlertWindow();
        ASSERT_NE (window, nullptr);
        window->exitModalState (c.button);
        EXPECT_TRUE (waiting::pumpUntil ([&] { return answered; }));
        EXPECT_EQ (confirmed, c.ok);
    }
}

TEST (UiServices, AFakeIsUsedWhileInstalledAndAnswersInOrder)
{
    auto* juceServices = &orv::uiServices();

    {
        FakeUiServices fake;
        EXPECT_EQ (&orv::uiServices(), &fake);

        juce::StringArray answers;
        orv::uiServices().showOkCancelBox ({}, "A", "first", "OK", "Cancel", [&] (bool ok) { answers.add (ok ? "A yes" : "A no"); });
        orv::uiServices().showOkCancelBox ({}, "B", "second", "OK", "Cancel", [&] (bool ok) { answers.add (ok ? "B yes" : "B no"); });
        // The first answer goes to the first box shown ("A"), the second to "B".
        fake.answerConfirmation (false);
        fake.answerConfirmation (true);
        EXPECT_EQ (answers.joinIntoString (","), "A no,B yes");
    }

    EXPECT_EQ (&orv::uiServices(), juceServices);
}

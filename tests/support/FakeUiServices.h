/*
 * Each request the code under test makes is queued, oldest first, in a deque for its kind, with
 * its callback kept unrun. The test then picks an answer method, which removes the oldest item of
 * that kind and only then runs its callback with the answer given. The clock and the modifier keys
 * are plain fields the test sets, so time moves only when the test moves it.
 */
#pragma once

#include "editor/UiServices.h"

#include <gtest/gtest.h>

#include <deque>

/** Records every dialog, chooser and menu the code under test opens and lets the test answer
    them later, in any order, as a person would. Installed for its own lifetime. */
class FakeUiServices : public orv::UiServices
{
public:
    struct Message
    {
        juce::MessageBoxIconType icon;
        juce::String title, text;
        std::function<void()> onClosed;
    };

    struct Confirmation
    {
        juce::MessageBoxIconType icon;
        juce::String title, text, okText, cancelText;
        std::function<void (bool)> onResult;
    };

    struct Prompt
    {
        TextPrompt prompt;
        std::function<void (bool, const juce::String&)> onResult;
    };

    struct Chooser
    {
        FileRequest request;
        std::function<void (const juce::Array<juce::File>&)> onResult;
    };

    struct Menu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> onResult;
    };

    // `installed` is declared after every queue and field, so it is constructed after them and
    // destroyed before them.
    FakeUiServices() : installed (*this) {}

    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                         const juce::String& text, std::function<void()> onClosed) override
    {
        messages.push_back ({ icon, title, text, std::move (onClosed) });
    }

    void showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title,
                          const juce::String& text, const juce::String& okText,
                          const juce::String& cancelText, std::function<void (bool)> onResult) override
    {
        confirmations.push_back ({ icon, title, text, okText, cancelText, std::move (onResult) });
    }

    void showTextPrompt (const TextPrompt& prompt,
                         std::function<void (bool, const juce::String&)> onResult) override
    {
        prompts.push_back ({ prompt, std::move (onResult) });
    }

    void chooseFiles (const FileRequest& request,
                      std::function<void (const juce::Array<juce::File>&)> onResult) override
    {
        choosers.push_back ({ request, std::move (onResult) });
    }

    void showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                   std::function<void (int)> onResult) override
    {
        menus.push_back ({ menu, options, std::move (onResult) });
    }

    // Never advances by itself: with `now` at 1000, setting it to 1500 makes exactly 500 ms seem
    // to have passed for the code under test.
    juce::uint32 getMillisecondCounter() override { return now; }
    juce::ModifierKeys getCurrentModifiers() override { return modifiers; }

    // Answers the oldest open item of a kind and forgets it.
    void closeMessage()
    {
        // The item is taken out before its callback runs, so a callback that opens another message
        // queues it behind any still waiting rather than answering it.
        if (auto m = take (messages); m.onClosed)
            m.onClosed();
    }

    void answerConfirmation (bool ok)
    {
        if (auto c = take (confirmations); c.onResult)
            c.onResult (ok);
    }

    void answerPrompt (bool ok, const juce::String& text)
    {
        if (auto p = take (prompts); p.onResult)
            p.onResult (ok, text);
    }

    void answerChooser (const juce::Array<juce::File>& files)
    {
        if (auto c = take (choosers); c.onResult)
            c.onResult (files);
    }

    void answerMenu (int id)
    {
        if (auto m = take (menus); m.onResult)
            m.onResult (id);
    }

    // Front is the oldest unanswered request of each kind; the test may read these to check what
    // was shown before answering.
    std::deque<Message> messages;
    std::deque<Confirmation> confirmations;
    std::deque<Prompt> prompts;
    std::deque<Chooser> choosers;
    std::deque<Menu> menus;

    juce::uint32 now = 1000;
    juce::ModifierKeys modifiers;

private:
    template <typename T>
    static T take (std::deque<T>& queue)
    {
        // Asking to answer a kind with nothing open records a non-fatal test failure and returns a
        // value-initialised item, whose empty callback makes the answer method call nothing.
        if (queue.empty())
        {
            ADD_FAILURE() << "nothing of that kind is open";
            return {};
        }

        // Moved out before the pop so the callback outlives the queue entry.
        auto item = std::move (queue.front());
        queue.pop_front();
        return item;
    }

    orv::ScopedUiServices installed;
};

/*
 * Implements the dialog, menu, clock and modifier services on JUCE, and picks which implementation
 * uiServices returns. Prompt windows and file choosers are tracked in two lists so
 * closeOpenDialogs can end whatever is still open. Finished choosers remove themselves from their
 * list on a later message. A process-wide pointer, set and restored by ScopedUiServices, takes the
 * place of the built-in instance while it is set.
 */
#include "editor/UiServices.h"

#include <algorithm>

namespace orv
{
namespace
{
UiServices*& installedServices()
{
    // Null means no replacement is installed.
    static UiServices* installed = nullptr;
    return installed;
}
} // namespace

void UiServices::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                 const juce::String& message, std::function<void()> onClosed)
{
    // The box's result code is ignored, and an empty onClosed is skipped.
    juce::AlertWindow::showMessageBoxAsync (icon, title, message, {}, nullptr,
                                            juce::ModalCallbackFunction::create (
                                                [onClosed] (int)
                                                {
                                                    if (onClosed)
                                                        onClosed();
                                                }));
}

void UiServices::showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title,
                                  const juce::String& message, const juce::String& okText,
                                  const juce::String& cancelText, std::function<void (bool)> onResult)
{
    // With a callback the box never blocks, even though modal loops are enabled.
    juce::AlertWindow::showOkCancelBox (icon, title, message, okText, cancelText, nullptr,
                                        juce::ModalCallbackFunction::create (
                                            [onResult] (int result)
                                            {
                                                if (onResult)
                                                    onResult (result == 1);
                                            }));
}

void UiServices::showTextPrompt (const TextPrompt& prompt,
                                 std::function<void (bool, const juce::String&)> onResult)
{
    // The window is handed to enterModalState with deletion on dismissal, so JUCE's modal handling
    // owns it; prompts only watch it through SafePointers.
    auto* window = new juce::AlertWindow (prompt.title, prompt.message, prompt.icon);
    window->addTextEditor ("name", prompt.initialText);
    // Button ids 1 and 0 become the modal result, which the callback maps to true and false.
    // Return and Escape are bound only when the prompt asks for them.
    window->addButton (prompt.okText, 1,
                       prompt.okOnReturn ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress());
    window->addButton (prompt.cancelText, 0,
                       prompt.cancelOnEscape ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    // The callback runs before the window is deleted, so the text is read there.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // Prompts that were already deleted leave null SafePointers. They are pruned before each new
    // prompt is added, so the list does not grow with every prompt.
    prompts.erase (std::remove_if (prompts.begin(), prompts.end(), [] (const auto& p) { return p == nullptr; }), prompts.end());
    prompts.emplace_back (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create (
                                       [safeWindow, onResult] (int result)
                                       {
                                           juce::String text;

                                           // If the window is already gone, the reported text is
                                           // empty.
                                           if (safeWindow != nullptr)
                                               text = safeWindow->getTextEditorContents ("name");

                                           if (onResult)
                                               onResult (result == 1, text);
                                       }),
                             true);
}

void UiServices::chooseFiles (const FileRequest& request,
                              std::function<void (const juce::Array<juce::File>&)> onResult)
{
    // Each chooser lives until its answer has been delivered; several windows may have one
    // open at once.
    auto chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFileOrDirectory,
                                                        request.patterns, request.useNativeDialog);
    auto* raw = chooser.get();
    // The vector owns the chooser; raw is kept only as the key for finding it again.
    choosers.push_back (std::move (chooser));

    raw->launchAsync (request.flags,
                      [this, raw, onResult] (const juce::FileChooser& fc)
                      {
                          auto results = fc.getResults();

                          // The chooser cannot be deleted from inside its own callback.
                          juce::MessageManager::callAsync (
                              [this, raw]
                              {
                                  // Only the first entry matching raw is erased. If
                                  // closeOpenDialogs has cleared the list in the meantime, no
                                  // match is found and nothing happens.
                                  for (auto it = choosers.begin(); it != choosers.end(); ++it)
                                      if (it->get() == raw)
                                      {
                                          choosers.erase (it);
                                          break;
                                      }
                              });

                          if (onResult)
                              onResult (results);
                      });
}

void UiServices::closeOpenDialogs()
{
    // A chooser's destructor takes its window out of the modal state without calling back.
    choosers.clear();

    // Each prompt still open is ended with result 0, the cancel button's id.
    for (auto& prompt : prompts)
        if (prompt != nullptr)
            prompt->exitModalState (0);

    // Only the SafePointers are dropped; the windows belong to JUCE's modal handling, not to this
    // list.
    prompts.clear();
}

void UiServices::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> onResult)
{
    // showMenuAsync is not const in JUCE 7: show a copy.
    juce::PopupMenu copy (menu);
    // The chosen id is forwarded unchanged, 0 included.
    copy.showMenuAsync (options, [onResult] (int result)
                        {
                            if (onResult)
                                onResult (result);
                        });
}

juce::uint32 UiServices::getMillisecondCounter() { return juce::Time::getMillisecondCounter(); }

juce::ModifierKeys UiServices::getCurrentModifiers()
{
    // The realtime query reads the keys held now rather than those of the last event.
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

UiServices& uiServices()
{
    // An installed replacement wins; otherwise the function-local static is created on first use.
    if (auto* installed = installedServices())
        return *installed;

    // Lives as long as the module: an open chooser must outlive every editor.
    static UiServices juceServices;
    return juceServices;
}

// The previous pointer is saved so that scopes nest, provided they end in the reverse order of
// their creation.
ScopedUiServices::ScopedUiServices (UiServices& replacement) : previous (installedServices())
{
    installedServices() = &replacement;
}

ScopedUiServices::~ScopedUiServices() { installedServices() = previous; }
} // namespace orv

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orv
{
/** The message boxes, prompts, file choosers, popup menus, clock and modifier keys that the
    editor's windows use. They all go through this one seam so that a test can answer a
    dialog or pick a menu item without a person at the screen; the plug-in uses the JUCE
    implementation below.

    Every callback runs on the message thread, at most once, and possibly after the component
    that asked has gone: callers hold a `juce::Component::SafePointer` in their callbacks. */
class UiServices
{
public:
    virtual ~UiServices() = default;

    /** An asynchronous box with one "OK" button. */
    virtual void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                 const juce::String& message, std::function<void()> onClosed = {});

    /** An asynchronous two-button box; the callback gets true for the first button. */
    virtual void showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title,
                                  const juce::String& message, const juce::String& okText,
                                  const juce::String& cancelText, std::function<void (bool)> onResult);

    struct TextPrompt
    {
        juce::String title, message, initialText;
        juce::String okText { "OK" }, cancelText { "Cancel" };
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        bool okOnReturn = false, cancelOnEscape = false;
    };

    /** An asynchronous window with one text field named "name" and two buttons; the callback
        gets whether the first button closed it and the field's text at that moment. */
    virtual void showTextPrompt (const TextPrompt& prompt,
                                 std::function<void (bool ok, const juce::String& text)> onResult);

    struct FileRequest
    {
        juce::String title;
        juce::File initialFileOrDirectory;
        juce::String patterns;
        int flags = 0; // juce::FileBrowserComponent flags
        bool useNativeDialog = true;
    };

    /** An asynchronous file chooser; the callback gets the chosen files, none on cancel. */
    virtual void chooseFiles (const FileRequest& request,
                              std::function<void (const juce::Array<juce::File>&)> onResult);

    /** Shows a popup menu asynchronously; the callback gets the chosen id, 0 when dismissed. */
    virtual void showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                           std::function<void (int)> onResult);

    /** The millisecond clock of click timing. */
    virtual juce::uint32 getMillisecondCounter();

    /** The modifier keys held at this moment (a drop copies while Shift or Ctrl is held). */
    virtual juce::ModifierKeys getCurrentModifiers();

    /** Closes the file choosers and prompts still open, unanswered: their askers have gone
        (the last editor closed), and a chooser's window must not outlive the plug-in's GUI. */
    void closeOpenDialogs();

private:
    std::vector<std::unique_ptr<juce::FileChooser>> choosers;
    std::vector<juce::Component::SafePointer<juce::Component>> prompts;
};

/** The services in use: JUCE's, unless a test installed its own. Message thread only. */
UiServices& uiServices();

/** Installs other services for this object's lifetime (tests). */
class ScopedUiServices
{
public:
    explicit ScopedUiServices (UiServices& replacement);
    ~ScopedUiServices();

private:
    UiServices* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUiServices)
};
} // namespace orv

#pragma once

// A test window as the window manager sees it, and what a window manager says about it, read
// and written over a connection of its own to the test display. Windows are X window ids
// (desktop::nativeWindow gives a JUCE window's).
namespace xprops
{
// Whether the window is mapped and every window round it too: the window manager has taken
// it in and shows it.
bool isViewable (unsigned long window);

// Asks the window manager, through the Motif hints that window managers read, to put no frame
// round the window when it takes it in (so before the window is shown).
bool askForNoFrame (unsigned long window);

// Tells the window, as a window manager does, the frame put round it.
bool announceFrame (unsigned long window, int left, int right, int top, int bottom);
} // namespace xprops

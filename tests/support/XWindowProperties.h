#pragma once

// A test window as the window manager sees it, read over a connection of its own to the test
// display. Windows are X window ids (desktop::nativeWindow gives a JUCE window's).
namespace xprops
{
// Whether the window is mapped and every window round it too: the window manager has taken
// it in and shows it.
bool isViewable (unsigned long window);
} // namespace xprops

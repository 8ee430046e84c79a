/*
 * Small X11 helpers for tests: each call opens its own display connection, closed by the
 * unique_ptr when the call returns, then reads a window's map state or replaces a property of
 * 32-bit items on it.
 */
#include "XWindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace
{
using Connection = std::unique_ptr<Display, decltype (&XCloseDisplay)>;

Connection connect()
{
    return { XOpenDisplay (nullptr), &XCloseDisplay };
}

// Sets a property of 32-bit items and waits until the server has it.
bool setProperty (unsigned long window, const char* name, const char* type, const long* items, int count)
{
    const auto display = connect();

    // No reachable X server (XOpenDisplay gave null) means false, with nothing set.
    if (display == nullptr)
        return false;

    // With no type name the property is typed CARDINAL.
    const auto typeAtom = type != nullptr ? XInternAtom (display.get(), type, False) : XA_CARDINAL;
    XChangeProperty (display.get(), window, XInternAtom (display.get(), name, False), typeAtom, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (items), count);
    // XSync waits until the server has handled the change, so it holds before the connection
    // closes and before the caller looks.
    XSync (display.get(), False);
    return true;
}
} // namespace

namespace xprops
{
bool isViewable (unsigned long window)
{
    const auto display = connect();
    XWindowAttributes attributes {};

    // False too when the display cannot be opened or the attributes cannot be read.
    return display != nullptr && XGetWindowAttributes (display.get(), window, &attributes) != 0
        && attributes.map_state == IsViewable;
}

bool askForNoFrame (unsigned long window)
{
    // flags (decorations given), functions, decorations (none), input mode, status
    const long hints[] = { 2, 0, 0, 0, 0 };
    return setProperty (window, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", hints, 5);
}

bool announceFrame (unsigned long window, int left, int right, int top, int bottom)
{
    const long extents[] = { left, right, top, bottom };
    return setProperty (window, "_NET_FRAME_EXTENTS", nullptr, extents, 4);
}
} // namespace xprops

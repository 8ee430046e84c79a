#include "support/HostXErrors.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

// A request on a window that is already gone, as JUCE makes when it walks up to a frame the
// window manager has just destroyed: the request fails and the test program carries on.
TEST (TestHost, AnXErrorOnAWindowAlreadyGoneFailsOnlyThatRequest)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    const int errorsBefore = hostXErrors::count();
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, window);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    const Status found = XQueryTree (display, window, &root, &parent, &children, &numChildren);
    XSync (display, False);

    EXPECT_EQ (found, 0);
    EXPECT_EQ (hostXErrors::count(), errorsBefore + 1);

    if (children != nullptr)
        XFree (children);

    XCloseDisplay (display);
}

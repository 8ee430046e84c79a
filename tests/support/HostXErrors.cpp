/*
 * Installs an Xlib error handler that counts each X error, reports its codes on stderr and
 * returns, so only the failing request fails instead of the whole process.
 */
#include "HostXErrors.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<int> errorsSeen { 0 };

int letErrorPass (Display*, XErrorEvent* event)
{
    ++errorsSeen;
    std::fprintf (stderr, "X error %d on request %d (resource 0x%lx) ignored\n",
                  (int) event->error_code, (int) event->request_code, (unsigned long) event->resourceid);
    // Xlib ignores this value; returning at all is what keeps the program running.
    return 0;
}
} // namespace

namespace hostXErrors
{
void install() { XSetErrorHandler (letErrorPass); }

int count() { return errorsSeen.load(); }
} // namespace hostXErrors

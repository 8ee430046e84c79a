#include "XWindowProperties.h"

#include <X11/Xlib.h>

#include <memory>

namespace
{
using Connection = std::unique_ptr<Display, decltype (&XCloseDisplay)>;

Connection connect()
{
    return { XOpenDisplay (nullptr), &XCloseDisplay };
}
} // namespace

namespace xprops
{
bool isViewable (unsigned long window)
{
    const auto display = connect();
    XWindowAttributes attributes {};

    return display != nullptr && XGetWindowAttributes (display.get(), window, &attributes) != 0
        && attributes.map_state == IsViewable;
}
} // namespace xprops

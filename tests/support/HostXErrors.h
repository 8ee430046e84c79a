#pragma once

// Every X11 host installs an error handler of its own, so that a request on a window the server
// has already destroyed (routine while a window manager reparents, hides and frees frames)
// only fails that request. Xlib's default handler ends the process instead, and JUCE installs
// one only in a standalone application, never where it is a plug-in or a library in a host:
// the test programs are the host here, so they install one as a host would.
namespace hostXErrors
{
void install();

// How many X errors the handler has let pass since the program started.
int count();
} // namespace hostXErrors

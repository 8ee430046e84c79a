#!/usr/bin/env bash
# Runs a command on a private virtual X display with a window manager: JUCE windows on a
# bare Xvfb (no window manager) can die on an X "BadAtom" error.
# Usage: scripts/with-display.sh command [args...]
set -euo pipefail
# Xvfb runs with -noreset: by default it resets whenever its last client leaves, and a reset
# while the window manager is still connecting (slow on a loaded machine) makes it fail to open
# the display, leaving the tests without one.
if [ -z "${ORVANE_IN_DISPLAY:-}" ]; then
    exec env ORVANE_IN_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" "$0" "$@"
fi
openbox > /dev/null 2>&1 &
WM=$!
trap 'kill $WM 2> /dev/null || true' EXIT
# Wait until the window manager owns the screen and answers for its desktops before any window
# appears (on a loaded machine that can take seconds), for a minute at most.
DEADLINE=$((SECONDS + 60))
while [ $SECONDS -lt $DEADLINE ]; do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" \
        && xdotool get_desktop > /dev/null 2>&1 && break
    sleep 0.1
done
"$@"

#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox) running beside it:
# a bare Xvfb has none, and a JUCE 7 host that shows a plug-in's editor there can die on an
# X error. Usage: xvfb-run -a scripts/with-window-manager.sh <command...>
set -euo pipefail

openbox --sm-disable > /dev/null 2>&1 &
WM_PID=$!
trap 'kill "$WM_PID" 2> /dev/null || true' EXIT

# Ready once it answers for the desktops it manages.
for _ in $(seq 1 100); do
    xdotool get_desktop > /dev/null 2>&1 && break
    sleep 0.1
done

"$@"

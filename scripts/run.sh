#!/usr/bin/env bash
# Sets up, builds what the program needs, and starts Tracemap.
set -euo pipefail
cd "$(dirname "$0")/.."
# Tracemap is a window: without a graphical session (over plain SSH, say) there is nothing
# to start it on. Building alone needs none: scripts/setup.sh --run.
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'TEXT'
Tracemap needs a graphical session (X11 or Wayland), and none is set here (neither DISPLAY
nor WAYLAND_DISPLAY). Log in to a desktop and run scripts/run.sh in a terminal there, or
connect with "ssh -X" so that the window opens on your own screen.
To build without starting the program: scripts/setup.sh --run
TEXT
    exit 1
fi
scripts/setup.sh --run
exec build/bin/tracemap "$@"

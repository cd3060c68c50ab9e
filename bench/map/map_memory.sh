#!/usr/bin/env bash
# Resident memory of the program after zooming around the world, against a peer program (the
# program as it was before its map could zoom, built from an older commit) measured in the
# same run on the same virtual X server, with the same input. Needs Xvfb and xdotool.
#
#   bench/map/map_memory.sh PROGRAM [PEER]
#
# Each program is started on its own, left 3 s to settle, and its VmRSS read; then, at each
# of eight places around the world, the wheel zooms in twelve notches (to 64 times) over the
# place, a drag pans, and twelve notches zoom out again; Ctrl+0 ends it. VmRSS and VmHWM (the
# peak) are read after that. A peer that cannot zoom gets the same input.
set -euo pipefail

program=${1:?usage: map_memory.sh PROGRAM [PEER]}
peer=${2:-}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "map_memory.sh: $tool is needed" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
xvfb_pid=$!
display=
for _ in $(seq 1 100); do
    display=$(head -n1 "$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || { echo "map_memory.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
# Settings of this run's own, so that neither program reads or writes the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$2/status"; }

# Places around the world: latitude, longitude.
places=("50.11 8.68" "40.71 -74.01" "35.68 139.69" "-33.87 151.21" "-23.55 -46.63"
        "1.35 103.82" "55.75 37.62" "-1.29 36.82")

measure() {
    local name=$1 binary=$2
    "$binary" >"$work/$name.log" 2>&1 &
    local pid=$!
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
    if [ -z "$window" ]; then
        echo "map_memory.sh: $name showed no window" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    sleep 3
    local start
    start=$(kib VmRSS "$pid")
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The map panel: 620 x 310 at (0, 144) of the window's client area.
    for place in "${places[@]}"; do
        read -r latitude longitude <<<"$place"
        local x y
        x=$(awk -v l="$longitude" -v x0="$X" 'BEGIN { printf "%d", x0 + (l + 180) * 620 / 360 }')
        y=$(awk -v l="$latitude" -v y0="$Y" 'BEGIN { printf "%d", y0 + 144 + (90 - l) * 620 / 360 }')
        xdotool mousemove "$x" "$y" click --repeat 12 --delay 40 4
        xdotool mousedown 1 mousemove_relative -- 80 40 mouseup 1
        xdotool mousemove "$x" "$y" click --repeat 12 --delay 40 5
    done
    xdotool key ctrl+0
    sleep 1
    local after peak
    after=$(kib VmRSS "$pid")
    peak=$(kib VmHWM "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    printf '%-8s resident %7d KiB at rest, %7d KiB after zooming around the world, peak %7d KiB\n' \
        "$name" "$start" "$after" "$peak"
    eval "${name}_after=$after ${name}_peak=$peak"
}

measure program "$program"
if [ -n "$peer" ]; then
    measure peer "$peer"
    # shellcheck disable=SC2154 # set by measure
    awk -v a="$program_after" -v b="$peer_after" -v pa="$program_peak" -v pb="$peer_peak" 'BEGIN {
        printf "program - peer after zooming: %.1f MiB, at the peak: %.1f MiB (goal: at most 10 MiB)\n",
            (a - b) / 1024, (pa - pb) / 1024 }'
fi

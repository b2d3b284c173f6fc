#!/usr/bin/env bash
# The demo tour on a real X display, as a user sees the window: Xvfb with the openbox window
# manager, the window in its frame at its fixed size and centred, a screenshot of the whole screen
# per step. Usage: tour_on_x_display.sh DEMO [OUT-DIR] (screenshots are kept in OUT-DIR if given).
set -euo pipefail
demo="$1"
work="$(mktemp -d)"
out="${2:-$work/tour}"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the descriptor given.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# A system tray, where the watch's window can go.
if command -v trayer >/dev/null; then
    trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 --transparent false \
        --tint 0xdddddd >"$work/trayer.log" 2>&1 &
    pids+=($!)
fi
sleep 1  # openbox and the tray take the screen before the window appears

"$demo" --tour "$out"
for shot in "$out"/0*-screen.png; do
    [ -s "$shot" ] || { echo "no screenshot of the whole screen: $shot"; exit 1; }
done
echo "screenshots of the whole screen: $(ls "$out"/*-screen.png | wc -l) in $out"

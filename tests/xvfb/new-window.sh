#!/usr/bin/env bash
# On a screen smaller than a note window's usual size, the first window and
# each one New Window opens stand wholly on the screen.
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
width=1024 height=600
start_virtual_display "${width}x${height}"
mkdir -m 700 "$work/run" "$work/data"
export XDG_RUNTIME_DIR="$work/run" VELTO_DATA="$work/data" VELTO_NO_NETWORK=1 QT_QPA_PLATFORM=xcb

"$program" 2>"$work/velto.log" &
pids+=($!)
first=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --class '^velto$' | head -n1)

# Waits (bounded) until $1 note windows are shown; prints their ids.
windows() {
  local deadline=$((SECONDS + patience)) found
  while :; do
    found=$("$xdotool" search --onlyvisible --class '^velto$' 2>/dev/null || true)
    if [ "$(printf '%s\n' "$found" | grep -c .)" -ge "$1" ]; then
      printf '%s\n' "$found"
      return
    fi
    [ "$SECONDS" -lt "$deadline" ] || { echo "FAILED: $1 windows never showed"; cat "$work/velto.log"; exit 1; }
    sleep 0.1
  done
}

for count in 2 3 4; do
  timeout "$patience" "$xdotool" windowfocus --sync "$first"
  "$xdotool" key ctrl+alt+n
  for window in $(windows "$count"); do
    eval "$("$xdotool" getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt "$width" ] || [ $((Y + HEIGHT)) -gt "$height" ]; then
      echo "FAILED: with $count windows, one stands at ${X},${Y} ${WIDTH}x${HEIGHT}, off the ${width}x${height} screen"
      exit 1
    fi
  done
done
echo "every window is on the screen"

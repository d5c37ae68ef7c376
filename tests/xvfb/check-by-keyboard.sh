#!/usr/bin/env bash
# Ticks and unticks a check item of a new note with the keyboard alone, on a
# virtual X server: the note file says "[x]", then "[ ]", and Ctrl+Z takes
# the untick back.
# Usage: check-by-keyboard.sh velto [Xvfb] [xdotool]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

use_fresh_profile

start_in_profile "$program" >"$log" 2>&1
app=$!
pids+=($app)

# Waits (bounded) until the note file holds the line $1 whole.
file_says() {
  local deadline=$((SECONDS + patience))
  until cat "$data"/Library/Notes/*.md 2>/dev/null | grep -qxF -- "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || { cat "$data"/Library/Notes/*.md 2>/dev/null; fail "the note file never said: $1 ($2)"; }
    sleep 0.1
  done
}

focus_main_window

"$xdotool" key ctrl+n
"$xdotool" type --delay 20 "Errands"
window_named "Errands" >/dev/null || fail "the typed title never became the window's title"
"$xdotool" key Return
"$xdotool" key ctrl+shift+l
"$xdotool" type --delay 20 "Buy milk"
file_says "- [ ] Buy milk" "a new check item"

"$xdotool" key ctrl+shift+Return
file_says "- [x] Buy milk" "ticked by its key"
"$xdotool" key ctrl+shift+Return
file_says "- [ ] Buy milk" "unticked by its key"
"$xdotool" key ctrl+z
file_says "- [x] Buy milk" "the untick undone"

quit_and_wait "$app"
echo "a check item ticked, unticked and ticked again by keyboard"

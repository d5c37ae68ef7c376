#!/usr/bin/env bash
# A face chosen from the Format menu on an empty line of a new note, on the
# real application on a virtual X server: the line keeps it when the caret
# goes up and comes back, and text typed there is in that face in the note
# file; one Ctrl+Z takes the choice back before anything is typed.
# Usage: empty-line-face.sh velto [Xvfb] [xdotool]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

start_fresh_app "$program"
new_note_titled "Faces"

# Format, then Font (the fourteenth item), then Caveat (its second).
caveat() {
  "$xdotool" key --delay 40 alt+o Down Down Down Down Down Down Down Down Down Down Down Down Down Right Down Return
}

caveat
"$xdotool" key --delay 40 ctrl+z Up Down
"$xdotool" type --delay 20 "plain"
"$xdotool" key Return
caveat
"$xdotool" key --delay 40 Up Down
"$xdotool" type --delay 20 "later"

quit_and_wait "$app"
read_the_note_file
grep -qx 'plain' <<<"$note" || { echo "$note"; fail "the face taken back by Ctrl+Z came back"; }
grep -qx '<span y="caveat">later</span>' <<<"$note" || { echo "$note"; fail "the line lost its face"; }
echo "the empty line kept its face"

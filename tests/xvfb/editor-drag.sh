#!/usr/bin/env bash
# Drags a selected word to the end of its line on a virtual X server with
# xdotool, as a person does with the mouse: the word moves, one undo puts it
# back, and with Ctrl held the drag copies it instead.
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1024x600

places="$work/places" texts="$work/texts"
QT_QPA_PLATFORM=xcb "$program" "$places" "$texts" "paint this word please" &
pids+=($!)

window=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name '^Velto dragging$' | head -n1)
timeout "$patience" "$xdotool" windowfocus --sync "$window"
deadline=$((SECONDS + patience))
while [ ! -s "$places" ]; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "the editor did not say where its words are"; exit 1; }
  sleep 0.1
done
read -r _ first_x first_y < <(grep '^first ' "$places")
read -r _ press_x press_y < <(grep '^press ' "$places")
read -r _ end_x end_y < <(grep '^end ' "$places")

# Waits (bounded) until the note has held the text $1 since the last text
# waited for; fails with what it held.
seen=0
expect_text() {
  local deadline=$((SECONDS + patience)) at
  until at=$(tail -n "+$((seen + 1))" "$texts" 2>/dev/null | grep -nxF -m1 -- "$1"); do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "FAILED: $2: the note never read \"$1\"; it read:"
      tail -n "+$((seen + 1))" "$texts"
      exit 1
    fi
    sleep 0.1
  done
  seen=$((seen + ${at%%:*}))
}

# Double-clicks the first word and drags it, in steps, to the end of the line.
drag_first_word_to_end() {
  "$xdotool" mousemove --sync "$first_x" "$first_y" click --repeat 2 --delay 120 1
  "$xdotool" mousemove --sync "$press_x" "$press_y" mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    x=$((press_x + (end_x - press_x) * step / 8)) y=$((press_y + (end_y - press_y) * step / 8))
    "$xdotool" mousemove --sync "$x" "$y"
  done
  "$xdotool" mouseup 1
}

drag_first_word_to_end
expect_text " this word pleasepaint" "a drag within the note moves"
"$xdotool" key ctrl+z
expect_text "paint this word please" "one undo takes the whole move back"

"$xdotool" keydown ctrl
drag_first_word_to_end
"$xdotool" keyup ctrl
expect_text "paint this word pleasepaint" "with Ctrl held the drag copies"
echo "dragging moves, and copies with Ctrl"

#!/usr/bin/env bash
# Types a few lines into the editor on a virtual X server with xdotool and
# keeps the screenshot the editor program writes once they have arrived.
set -euo pipefail
program=$1 output=$2 xvfb=${3:-} xdotool=${4:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1024x600

lines=("Typed on a real keyboard" "second line, with a comma" "and a third")
expected=$(printf '%s\n' "${lines[@]}")$'\n'
QT_QPA_PLATFORM=xcb "$program" "$output" "$expected" &
editor=$!
pids+=($editor)

window=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name '^Velto typing$' | head -n1)
timeout "$patience" "$xdotool" windowfocus --sync "$window"
for i in "${!lines[@]}"; do
  "$xdotool" type --delay 15 -- "${lines[$i]}"
  if [ "$i" -lt $((${#lines[@]} - 1)) ]; then "$xdotool" key Return; fi
done

# The editor exits by itself once the text is in, or after its own time-out.
status=0
wait "$editor" || status=$?
if [ "$status" -eq 0 ]; then echo "screenshot: $output"; fi
exit "$status"

#!/usr/bin/env bash
# Starts Velto on a virtual X server, launches it a second time with an invite
# link and checks that the link reached the first instance and that the second
# one exited at once.
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800
mkdir -m 700 "$work/run" "$work/data"
export XDG_RUNTIME_DIR="$work/run" VELTO_DATA="$work/data" VELTO_NO_NETWORK=1
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="velto.app.debug=true"

"$program" 2>"$work/first.log" &
first=$!
pids+=($first)
timeout "$patience" "$xdotool" search --sync --onlyvisible --class '^velto$' >/dev/null

if ! timeout "$patience" "$program" "velto://join/AAAA-BBBB" 2>"$work/second.log"; then
  echo "the second launch did not hand its link over"; cat "$work/second.log"
  echo "--- the first instance:"; cat "$work/first.log"; exit 1
fi
# The first instance logs the hand-over as it takes it; give it a bounded time.
deadline=$((SECONDS + patience))
until grep -q "handed over 0 files and 1 links" "$work/first.log"; do
  if [ "$SECONDS" -ge "$deadline" ]; then echo "the link never arrived"; cat "$work/first.log"; exit 1; fi
  sleep 0.1
done

kill -TERM "$first"
timeout "$patience" tail --pid="$first" -f /dev/null || { echo "Velto did not quit on SIGTERM"; exit 1; }
echo "handed over"

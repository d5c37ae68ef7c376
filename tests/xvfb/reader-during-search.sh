#!/usr/bin/env bash
# A screen reader reads the gallery's cards without a pause while searches
# are typed: the real application on a private session bus with its
# accessibility bus, thirteen notes in its data folder, and a pyatspi client
# that keeps asking every card it met while three searches change the list
# under it. Each round is a fresh session; Velto must live through all of them
# and quit cleanly. Skips (77) only when no session bus can be started.
# Usage: reader-during-search.sh velto [Xvfb] [xdotool] [dbus-daemon] [rounds]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-} dbus=${4:-} rounds=${5:-3}
here=$(dirname "$0")
source "$here/virtual-display.sh"

fail() {
  echo "FAILED: $*"
  if [ -n "${log:-}" ] && [ -s "$log" ]; then echo "--- application log"; tail -50 "$log"; fi
  exit 1
}

if [ ! -x "$dbus" ]; then
  echo "dbus-daemon is not installed: skipped"
  exit 77
fi
find_pyatspi_python

start_virtual_display 1280x800
export QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORMTHEME NO_AT_BRIDGE
# Parked off the window: no hover.
"$xdotool" mousemove 1279 799

fruits=(apple banana cherry) every=(2 3 5)
# What each search leaves on the page: each fruit is in the notes whose number its divisor divides.
expected='{"apple": ["Note 2", "Note 4", "Note 6", "Note 8", "Note 10", "Note 12"],
  "banana": ["Note 3", "Note 6", "Note 9", "Note 12"], "cherry": ["Note 5", "Note 10"]}'

round() {
  local n=$1 data="$work/round$1/data" home="$work/round$1/home"
  mkdir -m 700 -p "$data/Library/Notes" "$home" "$home/run"
  printf '[General]\nlanguage=english\n' >"$data/app.velto.development.conf"
  local i body
  for i in $(seq 1 13); do
    body="Words of note $i"
    for f in 0 1 2; do
      if [ $((i % every[f])) -eq 0 ]; then body="$body ${fruits[$f]}"; fi
    done
    printf -- '---\ncreated: 2024-03-05T14:07:09Z\nformat: 1\nid: 3F2A9C1E-7B4D-4E8A-9C0B-%012d\nmodified: 2024-03-06T08:%02d:00Z\n---\n# Note %d\n%s\n- [x] done %d\n- [ ] open %d\n' \
      "$i" "$i" "$i" "$body" "$i" "$i" >"$data/Library/Notes/note-$i.md"
  done
  # Each session has its own buses, as each desktop login does.
  (
    export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
      XDG_DATA_HOME="$home/share"
    "$dbus" --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$home/bus.address" 4>"$home/bus.pid" \
      2>"$home/bus.log" || exit 77
    read -r bus <"$home/bus.address" && read -r buspid <"$home/bus.pid" || exit 77
    export DBUS_SESSION_BUS_ADDRESS=$bus
    log="$home/velto.log"
    VELTO_DATA="$data" "$program" >"$log" 2>&1 &
    app=$!
    stop() { kill "$app" "$buspid" 2>/dev/null || true; }
    trap stop EXIT
    window=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name '^All Notes$') \
      || { echo "no window titled All Notes"; tail -50 "$log"; exit 1; }
    timeout "$patience" "$xdotool" windowfocus --sync "${window%%$'\n'*}" || { echo "could not focus the window"; exit 1; }
    if ! timeout 300 "$python" "$here/reader-during-search.py" "$xdotool" "$expected"; then
      if ! kill -0 "$app" 2>/dev/null; then
        wait "$app" || echo "Velto ended with status $? while it was read"
      fi
      tail -50 "$log"
      exit 1
    fi
    kill -0 "$app" 2>/dev/null || { echo "Velto is gone"; tail -50 "$log"; exit 1; }
    status=0
    "$xdotool" key ctrl+q
    deadline=$((SECONDS + patience))
    while kill -0 "$app" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || { echo "Velto exited with status $status"; tail -50 "$log"; exit 1; }
  )
}

crashes=0
for n in $(seq 1 "$rounds"); do
  status=0
  round "$n" || status=$?
  [ "$status" -eq 77 ] && { echo "no session bus could be started: skipped"; exit 77; }
  if [ "$status" -ne 0 ]; then
    crashes=$((crashes + 1))
    echo "round $n: FAILED"
  else
    echo "round $n: passed"
  fi
done
echo "$((rounds - crashes)) of $rounds rounds passed"
[ "$crashes" -eq 0 ] || fail "$crashes of $rounds rounds failed"

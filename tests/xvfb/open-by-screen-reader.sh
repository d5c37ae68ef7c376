#!/usr/bin/env bash
# Opens a note the way a screen-reader user would: the real application on a
# private session bus with its accessibility bus, a note in its data folder,
# a pyatspi client that goes with Tab from the search field through named
# stops to the note's card, named by its title and described by its text, and
# opens it with Return; the window then bears the note's title; then the
# announcement of a pin shown on the bus as a notification.
# Skips (77) only when no session bus can be started.
# Usage: open-by-screen-reader.sh velto [Xvfb] [xdotool] [dbus-daemon]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-} dbus=${4:-}
here=$(dirname "$0")
source "$here/virtual-display.sh"

log="$work/velto.log"
fail() {
  echo "FAILED: $*"
  if [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  exit 1
}

data="$work/data" home="$work/home"
mkdir -m 700 -p "$data/Library/Notes" "$home" "$home/run"
# Everything started from here, the buses too, keeps its files in the scratch
# home: another run beside this one has its own accessibility bus.
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_DATA_HOME="$home/share"
start_accessible_session "$dbus"

start_virtual_display 1280x800
printf '[General]\nlanguage=english\n' >"$data/app.velto.development.conf"
cat >"$data/Library/Notes/3F2A9C1E-7B4D-4E8A-9C0B-1D2E3F4A5B6C.md" <<'NOTE'
---
created: 2024-03-05T14:07:09Z
format: 1
id: 3F2A9C1E-7B4D-4E8A-9C0B-1D2E3F4A5B6C
modified: 2024-03-06T08:00:00Z
---
# Groceries
Milk and eggs
NOTE
VELTO_DATA="$data" "$program" >"$log" 2>&1 &
app=$!
pids+=($app)

timeout "$patience" "$xdotool" search --sync --onlyvisible --name '^All Notes$' >/dev/null || fail "no window titled All Notes"
# Pinning the open note is told in a toast, and so announced.
timeout 90 "$python" "$here/open-by-screen-reader.py" "Groceries" "Milk and eggs" "Groceries" "$xdotool" ctrl+shift+p \
  || fail "Tab did not reach the card, or it did not open, or its pin was not heard, through the accessibility bus"
timeout "$patience" "$xdotool" search --sync --onlyvisible --name '^Groceries$' >/dev/null \
  || fail "the window does not show the note"

quit_and_wait "$app"
echo "Tab from the search field reached the note's card by its spoken text, and Return opened it"

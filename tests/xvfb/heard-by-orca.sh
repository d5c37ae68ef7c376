#!/usr/bin/env bash
# What Orca itself says while the real application is used by keys alone,
# in English or Arabic: the real application and Orca on a private session
# bus with its accessibility bus, Orca writing every utterance to a log
# (orca-saying.py), and heard-by-orca.py pressing keys and waiting for the words: the
# menu bar's menus by name, the search field the first time Tab reaches it,
# the cards a key lands on after a delete, a tick and its undo in words, a new
# item's number, Bold as a check box with its state, Quick Note's field by
# name, the undo of a change of look by its name, the find bar's count and
# the link field.
# Skips (77) where Orca or a session bus is missing.
# Usage: heard-by-orca.sh velto english|arabic [Xvfb] [xdotool] [dbus-daemon] [orca]
set -euo pipefail
program=$1 language=$2 xvfb=${3:-} xdotool=${4:-} dbus=${5:-} orca=${6:-}
here=$(dirname "$0")
source "$here/virtual-display.sh"

log="$work/velto.log"
fail() {
  echo "FAILED: $*"
  if [ -s "$log" ]; then echo "--- application log"; tail -40 "$log"; fi
  exit 1
}

if [ ! -x "$dbus" ] || [ ! -x "$orca" ]; then
  echo "dbus-daemon or orca is not installed: skipped"
  exit 77
fi
data="$work/data" home="$work/home"
mkdir -m 700 -p "$data/Library/Notes" "$home" "$home/run"
# Orca keeps its settings in the scratch home, and the buses their files.
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_DATA_HOME="$home/share"
start_accessible_session "$dbus"

start_virtual_display 1280x800
# Qt's bridge hands each key to the screen reader first and keeps a copy of
# it until the answer; on a busy machine the answer comes after Qt gave up
# waiting, and the copy is never freed. That is Qt's, wholly inside its own
# library, and leaks are the other checks' business: here they are not read.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset QT_QPA_PLATFORMTHEME NO_AT_BRIDGE
"$xdotool" mousemove 1279 799
printf '[General]\nappLanguage=%s\n' "$language" >"$data/app.velto.development.conf"
cat >"$data/Library/Notes/3F2A9C1E-7B4D-4E8A-9C0B-1D2E3F4A5B6C.md" <<'NOTE'
---
created: 2024-03-05T14:07:09Z
format: 1
id: 3F2A9C1E-7B4D-4E8A-9C0B-1D2E3F4A5B6C
modified: 2024-03-06T08:00:00Z
---
# Groceries
- [ ] Milk
- [ ] Eggs
1. first
2. second
   - sub
3. third
Some words here
NOTE
cat >"$data/Library/Notes/5B6C1D2E-3F4A-4E8A-9C0B-7B4D3F2A9C1E.md" <<'NOTE'
---
created: 2024-03-01T14:07:09Z
format: 1
id: 5B6C1D2E-3F4A-4E8A-9C0B-7B4D3F2A9C1E
modified: 2024-03-02T08:00:00Z
---
# Errands
NOTE
VELTO_DATA="$data" "$program" >"$log" 2>&1 &
app=$!
pids+=($app)
timeout "$patience" "$xdotool" search --sync --onlyvisible --name '.' >/dev/null || fail "no window showed"
"$python" "$here/orca-saying.py" "$work/orca.log" "$orca" >"$work/orca.out" 2>&1 &
pids+=($!)

"$python" "$here/heard-by-orca.py" "$xdotool" "$work/orca.log" "$language" \
  || { echo "--- Orca's output"; tail -20 "$work/orca.out"; fail "Orca did not say what a listener needs to hear"; }
quit_and_wait "$app"
echo "Orca said what was done, in words, in $language"

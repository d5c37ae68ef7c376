#!/usr/bin/env bash
# Types into a note of the real application on a virtual X server while
# another program renames its library file, then removes it. After the
# rename the window stays on the note and every word reaches the renamed
# file; after the removal every word typed is in a note file of its own,
# and the keys typed next still go into the note, not into the gallery.
# Usage: note-file-moved-while-typing.sh velto [Xvfb] [xdotool]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

use_fresh_profile
notes="$data/Library/Notes"

fail() {
  echo "FAILED: $*"
  ls -la "$notes" || true
  for file in "$notes"/*.md; do echo "--- $file"; cat "$file"; done
  if [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  exit 1
}

start_in_profile "$program" >>"$log" 2>&1
app=$!
pids+=($app)

window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^($1)\$") || return 1
  echo "${found%%$'\n'*}"
}

# Waits (bounded) until the note files together hold every word given.
files_hold() {
  local deadline=$((SECONDS + patience)) word missing
  while :; do
    missing=
    for word in "$@"; do
      cat "$notes"/*.md 2>/dev/null | grep -qw -- "$word" || { missing=$word; break; }
    done
    [ -z "$missing" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "no note file holds \"$missing\""
    sleep 0.1
  done
}

focus_main_window
"$xdotool" key ctrl+n
"$xdotool" type --delay 20 "Moving"
window_named "Moving" >/dev/null || fail "the typed title never became the window's title"
"$xdotool" key Return
"$xdotool" type --delay 30 "alpha bravo "
files_hold alpha bravo
files=("$notes"/*.md)
[ "${#files[@]}" -eq 1 ] || fail "expected one note file"

# Renamed while the person types on, before and after the sync sees it.
"$xdotool" type --delay 30 "charlie "
mv "${files[0]}" "$notes/Renamed.md"
"$xdotool" type --delay 30 "delta echo "
files_hold alpha bravo charlie delta echo
"$xdotool" type --delay 30 "foxtrot "
files_hold foxtrot
[ "$(ls "$notes" | wc -l)" -eq 1 ] || fail "the rename left more than one note file"
grep -qw foxtrot "$notes/Renamed.md" || fail "the words did not follow the renamed file"
window_named "Moving" >/dev/null || fail "the window no longer shows the note"

# Removed while the person types on: the words are kept in a note of their own.
"$xdotool" type --delay 30 "golf "
rm "$notes/Renamed.md"
"$xdotool" type --delay 30 "hotel india "
files_hold golf hotel india
"$xdotool" type --delay 30 "juliet "
files_hold golf hotel india juliet
[ ! -e "$notes/Renamed.md" ] || fail "the removed file was written again"
window_named "Moving" >/dev/null || fail "the window no longer shows the typed words"

quit_and_wait "$app"
files_hold alpha golf juliet
echo "every word typed reached a note file, through the rename and the removal"

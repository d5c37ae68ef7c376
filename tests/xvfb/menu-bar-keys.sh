#!/usr/bin/env bash
# Words typed into a new note, then Alt, Alt+N, or Alt+N and Escape, each
# followed by every Edit shortcut (Undo, Redo, Cut, Copy, Paste, Paste and
# Match Style, Select All) while the menu bar holds the keys: the application
# stays up, the shortcuts change nothing, and once the menus are left the
# typing goes on in the note. The note file holds every word after a quit.
# Usage: menu-bar-keys.sh velto [Xvfb] [xdotool]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

start_fresh_app "$program"
new_note_titled "Kept"
"$xdotool" type --delay 20 "words typed first"

step=0
for held in "alt" "alt+n" "alt+n Escape"; do
  step=$((step + 1))
  # shellcheck disable=SC2086 # the keys are words of their own
  "$xdotool" key --delay 100 $held
  "$xdotool" key --delay 100 ctrl+z ctrl+shift+z ctrl+x ctrl+c ctrl+v ctrl+shift+v ctrl+a
  kill -0 "$app" 2>/dev/null || fail "Velto ended on the Edit shortcuts after $held"
  # Out of the menus: an open menu takes two Escapes, the bar alone one.
  if [ "$held" = "alt+n" ]; then "$xdotool" key --delay 100 Escape Escape; else "$xdotool" key Escape; fi
  "$xdotool" type --delay 20 " then $step"
done

quit_and_wait "$app"
read_the_note_file
grep -qF "words typed first then 1 then 2 then 3" <<<"$note" \
  || { echo "$note"; fail "the note file lacks the words typed around the menu bar"; }
echo "the Edit shortcuts left the words where the menu bar held the keys"

#!/usr/bin/env bash
# Two windows on one note: words typed in one, and at once the note's card
# deleted in the other (or, with "folder", the folder that holds the note),
# then Ctrl+Z there. The note comes back with every word typed, in its file
# after a clean quit.
# Usage: trash-from-other-window.sh velto [Xvfb] [xdotool] [card|folder]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-} what=${4:-card}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1600x900

use_fresh_profile

start_in_profile "$program" >"$log" 2>&1
app=$!
pids+=($app)

focus_main_window
if [ "$what" = folder ]; then
  # A folder named as it is made; the note is made in it.
  "$xdotool" key ctrl+shift+n
  window_named "New Folder" >/dev/null || fail "no folder was made"
  "$xdotool" key ctrl+a
  "$xdotool" type --delay 20 "Work"
  "$xdotool" key Return
  window_named "Work" >/dev/null || fail "the folder was not named"
fi
"$xdotool" key ctrl+n
"$xdotool" type --delay 20 "Trip"
window_named "Trip" >/dev/null || fail "the typed title never became the window's title"
"$xdotool" key Return
"$xdotool" type --delay 20 "pack"
# Back to the cards, the note's selected; then the note in a window of its own.
"$xdotool" key Escape
window_named "All Notes|Work" >/dev/null || fail "the note did not close"
# The card is shown selected, as a key shows it, so that Delete takes it.
"$xdotool" key Up
"$xdotool" key ctrl+alt+Return
other=""
deadline=$((SECONDS + patience))
while [ -z "$other" ]; do
  other=$("$xdotool" search --onlyvisible --name '^Trip$' 2>/dev/null | head -n1 || true)
  [ "$SECONDS" -lt "$deadline" ] || fail "Open in New Window showed no window on the note"
  [ -n "$other" ] || sleep 0.1
done
# Side by side, as a person would have them.
"$xdotool" windowmove --sync "$other" 800 0 || fail "could not move the second window"
timeout "$patience" "$xdotool" windowfocus --sync "$other" || fail "could not focus the second window"
"$xdotool" key ctrl+End
# Typed, and before the note's pause is over the card goes in the first window.
typed_at=$(date +%s.%N)
"$xdotool" type --delay 10 " LOSTWORDS"
timeout "$patience" "$xdotool" windowfocus --sync "$main" || fail "could not focus the first window"
if [ "$what" = folder ]; then
  # The folder's chip, right of All: a click takes the keys to it.
  "$xdotool" mousemove --window "$main" 140 160 click 1
fi
"$xdotool" key Delete
echo "typed to Delete: $(echo "$(date +%s.%N) - $typed_at" | bc) s"
# The note went: the other window shows it no more.
deadline=$((SECONDS + patience))
while [ "$("$xdotool" getwindowname "$other")" = "Trip" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "Delete in the first window did not take the note away"
  sleep 0.1
done
"$xdotool" key ctrl+z

quit_and_wait "$app"
files=("$data"/Library/Notes/*.md)
[ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] || fail "expected one note file, found: ${files[*]}"
note=$(cat "${files[0]}")
grep -qF "pack LOSTWORDS" <<<"$note" || { echo "$note"; fail "the words typed in the other window are lost"; }
if grep -q "^deleted:" <<<"$note"; then echo "$note"; fail "Undo left the note in Recently Deleted"; fi
if [ "$what" = folder ] && ! grep -q "^folder:" <<<"$note"; then echo "$note"; fail "Undo left the note out of its folder"; fi
echo "every word typed in the other window came back with the note"

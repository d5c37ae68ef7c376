#!/usr/bin/env bash
# Types into a new note of the real application on a virtual X server, as a
# person would with a keyboard, and reads the note file after a clean quit:
# typed emoji, joiners, non-joiners and direction marks are stored, technical words stay as typed while a known slip is
# corrected, a link made with nothing selected inserts its address, and one
# Ctrl+Z takes back only the last line typed.
# Usage: typed-text-kept.sh velto [Xvfb] [xdotool]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

start_fresh_app "$program"
new_note_titled "Kept"

# The emoji get keys of their own first: xdotool would lend each a key and
# take it back before a busy application read it.
emoji="a😀b c👍d e🎉f"
python3 "$(dirname "$0")/bind-keys.py" "😀👍🎉" || fail "could not bind the emoji to keys"
"$xdotool" type --delay 20 -- "$emoji"
"$xdotool" key Return
# A joiner, a non-joiner and direction marks print nothing, and each comes
# as a key of its own: a woman at a laptop, a Persian word, marks between letters.
formats="👩‍💻 می‌شود a‎b‏c"
python3 "$(dirname "$0")/bind-keys.py" "$formats" || fail "could not bind the format characters to keys"
"$xdotool" type --delay 20 -- "$formats"
"$xdotool" key Return
"$xdotool" type --delay 20 -- "wifi systemd dbus npm tbd stdin \`teh recieve\` and teh end"
"$xdotool" key Return
"$xdotool" type --delay 20 -- "see "
"$xdotool" key ctrl+k
"$xdotool" type --delay 20 -- "example.org/b"
"$xdotool" key Return
"$xdotool" type --delay 20 -- " page"
"$xdotool" key Return
"$xdotool" type --delay 20 -- "task one"
"$xdotool" key Return
"$xdotool" type --delay 20 -- "task two"
"$xdotool" key Return
"$xdotool" type --delay 20 -- "task three"
"$xdotool" key ctrl+z

quit_and_wait "$app"
read_the_note_file

holds() {
  grep -qF -- "$1" <<<"$note" || { echo "$note"; fail "the note file lacks: $1 ($2)"; }
}
holds "$emoji" "typed emoji"
holds "$formats" "a joiner, a non-joiner and direction marks"
# The note file escapes the backticks.
holds 'wifi systemd dbus npm tbd stdin \`teh recieve\` and the end' "words kept, a slip corrected"
holds "see [example.org/b](https://example.org/b) page" "a link typed where nothing was selected"
holds "task two" "the line before the undone one"
if grep -qF "task three" <<<"$note"; then echo "$note"; fail "one Ctrl+Z left the last line"; fi
echo "typed text kept as typed"

#!/usr/bin/env bash
# The main tasks by keyboard alone, with the pointer parked off the window on
# a virtual X server: a new note with a title, a heading and a list; a folder
# made and the note moved into it from its card's menu (Menu key); the folder
# renamed (F2) and deleted (Delete) and that undone (Ctrl+Z); the note trashed
# (Delete) and that undone; the note found by searching and opened; the
# format panel walked with Tab and a style chosen with Space; the settings
# window opened, the theme changed with the arrows and closed with Escape;
# quit. Checks the library folder and the settings file after each step, and
# before keys that need a step to have landed, reads on the accessibility bus
# where the keyboard is (no fixed pauses: a busy machine only makes it slower).
# Usage: keyboard-only.sh velto [Xvfb] [xdotool] [ffmpeg] [dbus-daemon]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-} ffmpeg=${4:-} dbus=${5:-}
here=$(dirname "$0")
source "$here/virtual-display.sh"

fail() {
  echo "FAILED: $*"
  if [ -n "${log:-}" ] && [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  if [ -x "$ffmpeg" ]; then
    local shot="${TMPDIR:-/tmp}/velto-keyboard-only-failure.png"
    "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size "$screen" -i "$DISPLAY" -frames:v 1 \
      "$shot" && echo "screen at the failure: $shot"
  fi
  exit 1
}

window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^$1\$") || return 1
  echo "${found%%$'\n'*}"
}

focus() {
  timeout "$patience" "$xdotool" windowfocus --sync "$1" || fail "could not focus window $1"
}

keys() {
  "$xdotool" key --delay 60 "$@"
}

type_text() {
  "$xdotool" type --delay 25 -- "$1"
}

# Waits (bounded) until the command succeeds; fails with $1 otherwise.
until_true() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what"
    sleep 0.1
  done
}

# The one note file of the library.
note_file() {
  local files=("$data"/Library/Notes/*.md)
  [ -f "${files[0]}" ] && echo "${files[0]}"
}
note_has() { local f; f=$(note_file) && grep -q -- "$1" "$f"; }
note_lacks() { local f; f=$(note_file) && ! grep -q -- "$1" "$f"; }
folders_have() { [ -f "$data/Library/folders.json" ] && grep -q -- "$1" "$data/Library/folders.json"; }
folders_lack() { [ -f "$data/Library/folders.json" ] && ! grep -q -- "$1" "$data/Library/folders.json"; }
# The front matter names the folder by its id.
in_folder() { note_has '^folder: '; }
out_of_folder() { note_lacks '^folder: '; }
settings_have() { grep -q -- "$1" "$settings"; }

# Waits until the keyboard is on the element named $1 (in the window titled
# $2, any window by default); with $3, presses that key until it gets there
# (at most $4 presses).
keyboard_on() {
  "$python" "$here/keyboard-focus.py" "$xdotool" "${2:-*}" "$1" ${3:+"$3"} ${4:+"$4"} \
    || fail "the keyboard did not reach \"$1\""
}

screen=1280x800
data="$work/data" home="$work/home"
mkdir -m 700 -p "$data" "$home" "$home/run"
# Everything started from here, the buses too, keeps its files in the scratch
# home: another run beside this one has its own accessibility bus.
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_DATA_HOME="$home/share"
start_accessible_session "$dbus"

start_virtual_display "$screen"
# Parked off the window (1040 by 720 at the top left): no hover, no pointer help.
"$xdotool" mousemove 1279 799

settings="$data/app.velto.development.conf"
printf '[General]\nlanguage=english\nappearance=light\npalette=graphite\n' >"$settings"
log="$work/velto.log"
VELTO_DATA="$data" "$program" >"$log" 2>&1 &
app=$!
pids+=($app)

main=$(window_named "All Notes") || fail "no window titled All Notes"
focus "$main"

# New note (Ctrl+N), a title, a heading (Ctrl+Alt+2) and a bulleted list (Ctrl+Shift+8).
keys ctrl+n
keyboard_on "Note"
type_text "Groceries"
keys Return ctrl+alt+2
type_text "Dairy"
keys Return ctrl+shift+8
type_text "milk"
keys Return
type_text "eggs"
window_named "Groceries" >/dev/null || fail "the typed title never became the window's title"
until_true "the note file never held the heading and the list" note_has '^- eggs'
note_has '^## Dairy' || { cat "$(note_file)"; fail "no heading in the note file"; }

# Back to the gallery (Escape), a new folder (Ctrl+Shift+N) named by typing.
keys Escape
window_named "All Notes" >/dev/null || fail "Escape did not close the note"
keys ctrl+shift+n
keyboard_on "Folder name"
type_text "Shop"
keys Return
until_true "the new folder was not named Shop" folders_have '"Shop"'

# The new folder is shown; back to all notes: from the search field (Ctrl+Shift+F)
# Tab goes to the All chip, Space picks it.
keys ctrl+shift+f
keyboard_on "Search"
keyboard_on "All" "" Tab 3
keys space
window_named "All Notes" >/dev/null || fail "the All chip did not show all notes"

# Search (Ctrl+Shift+F), Down to the found card, its menu (Menu key), Move to, Shop.
keys ctrl+shift+f
keyboard_on "Search"
type_text "Groceries"
keys Down
keyboard_on "Groceries"
keys Menu
keyboard_on "Move to" "" Down 8
keys Right
keyboard_on "Shop" "" Down 4
keys Return
until_true "the card's menu did not move the note to the folder" in_folder

# The folder's chip: Escape ends the search; from the search field Tab goes
# to the All chip, then the Shop chip. F2 renames it.
keys Escape ctrl+shift+f
keyboard_on "Search"
keyboard_on "Shop folder" "" Tab 3
keys F2
keyboard_on "Folder name"
type_text "Store"
keys Return
until_true "F2 on the chip did not rename the folder" folders_have '"Store"'

# Delete on the chip deletes the folder (its note goes to Recently Deleted);
# Ctrl+Z in the gallery brings both back.
keys ctrl+shift+f
keyboard_on "Search"
keyboard_on "Store folder" "" Tab 3
keys Delete
until_true "Delete on the chip did not delete the folder" folders_lack '"Store"'
until_true "the folder's note did not go to Recently Deleted" note_has '^deleted: '
keys ctrl+z
until_true "Ctrl+Z did not bring the folder back" folders_have '"Store"'
until_true "Ctrl+Z did not bring the note back" note_lacks '^deleted: '

# The note itself: Down from the search field shows its card outlined,
# Delete trashes it, Ctrl+Z restores it.
keys ctrl+shift+f
keyboard_on "Search"
keys Down
keyboard_on "Groceries"
keys Delete
until_true "Delete on the outlined card did not trash the note" note_has '^deleted: '
keys ctrl+z
until_true "Ctrl+Z did not restore the note" note_lacks '^deleted: '

# Open it (Return on the card), the format panel (Ctrl+Shift+T): Tab to the
# paragraph styles, one stop that lands on the caret's line's own style (the
# list item's), and Up to Quote, the choice before it, which applies it.
keyboard_on "Groceries"
keys Return
window_named "Groceries" >/dev/null || fail "Return did not open the note"
keyboard_on "Note"
keys ctrl+End ctrl+shift+t
keyboard_on "Bulleted List" "Groceries" Tab 30
keyboard_on "Quote" "Groceries" Up 3
keys Escape
until_true "the format panel's Quote was not applied" note_has '^> '
in_folder || fail "the note left its folder"

# Settings (Ctrl+,): Tab to the Appearance section, Return, Tab to the theme
# tiles, Right to the next theme; Escape closes the window.
keys ctrl+comma
prefs=$(window_named "Settings") || fail "Ctrl+, opened no settings window"
focus "$prefs"
keyboard_on "Appearance" "Settings" Tab 10
keys Return
keyboard_on "Graphite theme" "Settings" Tab 20
keys Right
until_true "the arrows on the theme tiles did not change the theme" settings_have '^palette=paper'
keys Escape
until_true "Escape did not close the settings window" \
  bash -c "! '$xdotool' search --onlyvisible --name '^Settings\$' >/dev/null"

focus "$main"
quit_and_wait "$app"
echo "keyboard only: note written, filed, renamed, deleted, undone, styled, theme changed and Velto quit cleanly"

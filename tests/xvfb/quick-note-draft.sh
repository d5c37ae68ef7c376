#!/usr/bin/env bash
# Text typed into the quick-note panel (Ctrl+Alt+Q) of the real application
# is there again at the next start: after the panel's own Quit, and after
# going back to the window and pressing Ctrl+Q. The next start shows it in the
# panel, which Ctrl+Return then saves as a note.
# Usage: quick-note-draft.sh velto [Xvfb] [xdotool]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
source "$(dirname "$0")/virtual-display.sh"

start_virtual_display 1280x800
use_fresh_profile
settings="$data/app.velto.development.conf"

window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^$1\$") || return 1
  echo "${found%%$'\n'*}"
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

# Starts Velto and opens the quick-note panel over its window; sets $app and $main.
start_with_panel() {
  start_in_profile "$program" >>"$log" 2>&1
  app=$!
  pids+=($app)
  focus_main_window
  "$xdotool" key ctrl+alt+q
  panel=$(window_named "Quick Note") || fail "Ctrl+Alt+Q opened no quick-note panel"
  timeout "$patience" "$xdotool" windowfocus --sync "$panel" || fail "the panel did not take the keyboard"
}

# Quit is the last of the footer's buttons, at the panel's bottom right
# corner: 6 from its right edge and 8 from its bottom, as the panel lays it out.
click_panels_quit() {
  local X Y WIDTH HEIGHT
  eval "$("$xdotool" getwindowgeometry --shell "$panel" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  "$xdotool" mousemove $((X + WIDTH - 22)) $((Y + HEIGHT - 22)) click 1
}

# Waits (bounded) for Velto to end by itself, with status 0.
until_ended() {
  local deadline=$((SECONDS + patience)) status=0
  while kill -0 "$app" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Velto did not quit $1"
    sleep 0.1
  done
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "Velto exited with status $status $1"
}

draft_kept() { grep -qx "quickNoteDraft=$1" "$settings"; }
no_draft_kept() { ! grep -q '^quickNoteDraft=' "$settings"; }
note_written() { grep -lx -- "# $1" "$data"/Library/Notes/*.md >/dev/null 2>&1; }

# The panel's own Quit.
start_with_panel
"$xdotool" type --delay 20 "Jot one"
click_panels_quit
until_ended "from the panel"
draft_kept "Jot one" || { cat "$settings"; fail "the panel's Quit did not keep the draft"; }

# The next start shows it in the panel: Ctrl+Return saves it as a note.
start_with_panel
"$xdotool" key ctrl+Return
until_true "the draft shown again did not become a note" note_written "Jot one"
until_true "the saved draft was kept as a draft still" no_draft_kept

# Back to the window, as a person would, and Ctrl+Q.
"$xdotool" type --delay 20 "Jot two"
"$xdotool" mousemove --window "$main" 500 400 click 1
timeout "$patience" "$xdotool" windowfocus --sync "$main" || fail "could not focus the window"
"$xdotool" key ctrl+q
until_ended "on Ctrl+Q"
draft_kept "Jot two" || { cat "$settings"; fail "Ctrl+Q did not keep the draft"; }

start_with_panel
"$xdotool" key ctrl+Return
until_true "the draft kept at Ctrl+Q did not come back" note_written "Jot two"
"$xdotool" key Escape
timeout "$patience" "$xdotool" windowfocus --sync "$main" || fail "could not focus the window"
quit_and_wait "$app" " at the end"
echo "the quick note's draft came back after the panel's Quit and after Ctrl+Q"

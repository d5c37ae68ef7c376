#!/usr/bin/env bash
# Types into a note of the real application on a virtual X server while
# another program writes its library file, and counts the words that reach
# no note file, the person's and the other program's, while the note is open
# and after a clean quit. The other program either holds the file open for
# writing (">>") and adds a line after a long while, or cuts it (">"),
# pauses, then writes its own text; each pause outlasts the time a save
# waits for it. Every word must reach a note file: the note, or a copy of
# the other program's version beside it.
# A logger ("exec 3>>", a line every second) writes on through a quit and
# a kill -9 of the application and a start after each: every line it wrote
# must be in a note file once the application has started again.
# Usage: other-program-writing-while-typing.sh velto [Xvfb] [xdotool] [held|cut|logger ...]
#   HELD_SECONDS (20) and CUT_SECONDS (10) set the other program's pauses.
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-}
shift $(($# < 3 ? $# : 3))
cases=("$@")
[ "${#cases[@]}" -gt 0 ] || cases=(held cut logger)
held_seconds=${HELD_SECONDS:-20} cut_seconds=${CUT_SECONDS:-10}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

fail() {
  echo "FAILED: $*"
  for file in "$notes"/*.md; do echo "--- $file"; cat "$file"; done
  if [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  exit 1
}

# How many of the words given no note file holds.
missing() {
  local word count=0
  for word in "$@"; do
    cat "$notes"/*.md 2>/dev/null | grep -qw -- "$word" || count=$((count + 1))
  done
  echo "$count"
}

# Waits (bounded) until the note files hold every word given, or the patience is out.
files_hold() {
  local deadline=$((SECONDS + patience))
  while [ "$(missing "$@")" -gt 0 ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
}

lost=0
for how in "${cases[@]}"; do
  work_case="$work/$how"
  mkdir -p "$work_case"
  data="$work_case/data" home="$work_case/home" log="$work_case/velto.log"
  make_profile
  export QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1
  unset QT_QPA_PLATFORMTHEME
  notes="$data/Library/Notes"

  start_in_profile "$program" >>"$log" 2>&1
  app=$!
  pids+=($app)
  focus_main_window
  "$xdotool" key ctrl+n
  "$xdotool" type --delay 20 "Writers"
  window_named "Writers" >/dev/null || fail "the typed title never became the window's title"
  "$xdotool" key Return
  typed=(alpha bravo)
  "$xdotool" type --delay 30 "alpha bravo "
  files_hold "${typed[@]}"
  [ "$(missing "${typed[@]}")" -eq 0 ] || fail "the first words never reached the note file"
  files=("$notes"/*.md)
  [ "${#files[@]}" -eq 1 ] || fail "expected one note file"
  file=${files[0]}

  if [ "$how" = logger ]; then
    lines=()
    for n in $(seq -w 1 24); do lines+=("loggerline$n"); done
    (exec 3>>"$file"; for line in "${lines[@]}"; do printf '%s\n' "$line" >&3; sleep 1; done) &
    writer=$!
    pids+=($writer)
    for n in $(seq -w 1 8); do
      typed+=("loggertyped$n")
      "$xdotool" type --delay 30 "loggertyped$n "
      sleep 0.6
    done
    files_hold "${typed[@]}"
    quit_and_wait "$app" " (logger)"
    sleep 4
    start_in_profile "$program" >>"$log" 2>&1
    app=$!
    pids+=($app)
    focus_main_window
    sleep 4
    kill -9 "$app"
    wait "$app" 2>/dev/null || true
    sleep 4
    start_in_profile "$program" >>"$log" 2>&1
    app=$!
    pids+=($app)
    focus_main_window
    wait "$writer" || true
    files_hold "${typed[@]}" "${lines[@]}"
    lost_typed=$(missing "${typed[@]}") lost_lines=$(missing "${lines[@]}")
    quit_and_wait "$app" " (logger, last)"
    echo "logger: typed words lost $lost_typed of ${#typed[@]}, the logger's lines $lost_lines of" \
      "${#lines[@]} through a quit and a kill -9; $(ls "$notes" | wc -l) note files"
    lost=$((lost + lost_typed + lost_lines))
    continue
  fi

  other=()
  for n in $(seq -w 1 20); do other+=("${how}outside$n"); done
  case $how in
    held) (exec 3>>"$file"; sleep "$held_seconds"; printf '%s\n' "${other[*]}" >&3; sleep 2) & ;;
    cut) (exec 3>"$file"; sleep "$cut_seconds"; printf '%s\n' "${other[*]}" >&3) & ;;
    *) fail "no such case: $how" ;;
  esac
  writer=$!
  pids+=($writer)

  # The person types on, a word at a time, while the program writes and a little after.
  n=0 after=0
  while [ "$after" -lt 4 ]; do
    n=$((n + 1))
    word=$(printf 'typed%02d' "$n")
    typed+=("$word")
    "$xdotool" type --delay 30 "$word "
    sleep 0.6
    kill -0 "$writer" 2>/dev/null || after=$((after + 1))
  done
  wait "$writer" || true

  files_hold "${typed[@]}" "${other[@]}"
  open_typed=$(missing "${typed[@]}") open_other=$(missing "${other[@]}")
  quit_and_wait "$app" " ($how)"
  quit_typed=$(missing "${typed[@]}") quit_other=$(missing "${other[@]}")
  copies=$(cat "$notes"/*.md | grep -c "(changed outside)" || true)
  echo "$how: typed words lost $open_typed of ${#typed[@]} while open, $quit_typed after quitting;" \
    "the other program's $open_other of ${#other[@]} while open, $quit_other after quitting;" \
    "$(ls "$notes" | wc -l) note files, $copies kept as a copy"
  lost=$((lost + quit_typed + quit_other + open_typed + open_other))
done
[ "$lost" -eq 0 ] || fail "$lost words reached no note file"
echo "every word typed and every word the other program wrote reached a note file"

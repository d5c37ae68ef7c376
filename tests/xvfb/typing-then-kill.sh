#!/usr/bin/env bash
# Types steadily into a new note of the real application on a virtual X
# server, never pausing, and kills it with SIGKILL after about six seconds.
# Every word typed at least two seconds before the kill must be in the note's
# library file at once, and still there (file and database) after a relaunch
# and a clean quit.
# Usage: typing-then-kill.sh velto [Xvfb] [xdotool] [sqlite3]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-} sqlite=${4:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

use_fresh_profile

launch() {
  start_in_profile "$program" >>"$log" 2>&1
  app=$!
  pids+=($app)
}

# Waits (bounded) for a visible window whose whole title matches $1; prints its id.
window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^($1)\$") || return 1
  echo "${found%%$'\n'*}"
}

focus() {
  timeout "$patience" "$xdotool" windowfocus --sync "$1" || fail "could not focus window $1"
}

# Microseconds on the wall clock.
now() { echo "${EPOCHREALTIME/./}"; }

# The one note file of the library.
note_file() {
  local files=("$data"/Library/Notes/*.md)
  [ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] || fail "expected one note file, found: ${files[*]}"
  echo "${files[0]}"
}

# Fails unless every word in $kept is in the text read from $2 (named $1).
holds_kept_words() {
  local what=$1 text=$2 word
  for word in "${kept[@]}"; do
    grep -qw -- "$word" <<<"$text" || { echo "$text"; fail "$what lacks \"$word\", typed 2 s or more before the kill"; }
  done
}

launch
main=$(window_named "All Notes") || fail "no window titled All Notes"
focus "$main"

# The title first; its save names the window, so the editor surely has the keys.
"$xdotool" key ctrl+n
"$xdotool" type --delay 20 "Steady"
window_named "Steady" >/dev/null || fail "the typed title never became the window's title"
"$xdotool" key Return

# Words, one after another without a pause, each noted once it is sent.
words=() sent=()
start=$(now)
i=1
while [ $(($(now) - start)) -lt 6000000 ]; do
  word=$(printf 'w%02d' "$i")
  "$xdotool" type --delay 40 -- "$word "
  words+=("$word")
  sent+=("$(now)")
  i=$((i + 1))
done
killed_at=$(now)
kill -KILL "$app"
wait "$app" 2>/dev/null || true

kept=()
for j in "${!words[@]}"; do
  # A quarter of a second on top of the two for the keys' way through the X
  # server to the application, which a busy machine (the tests run side by
  # side) can hold up.
  if [ "${sent[$j]}" -le $((killed_at - 2250000)) ]; then kept+=("${words[$j]}"); fi
done
echo "typed ${#words[@]} words in $(((killed_at - start) / 1000)) ms; ${#kept[@]} were sent 2 s or more before the kill"
[ "${#kept[@]}" -ge 5 ] || fail "too few words were typed to tell anything"

file=$(note_file)
holds_kept_words "the note file after the kill" "$(cat "$file")"

# A relaunch keeps them, and so does a clean quit after it.
launch
window=$(window_named "All Notes|Steady") || fail "no window after the relaunch"
focus "$window"
quit_and_wait "$app" " after the relaunch"
holds_kept_words "the note file after the relaunch" "$(cat "$(note_file)")"
if [ -x "$sqlite" ]; then
  holds_kept_words "the stored note after the relaunch" \
    "$("$sqlite" "$data/velto.sqlite" "SELECT plain FROM notes WHERE title = 'Steady'")"
fi
echo "every word typed 2 s or more before the kill was kept"

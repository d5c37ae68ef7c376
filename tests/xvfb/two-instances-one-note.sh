#!/usr/bin/env bash
# Two copies of Velto, each with a data folder of its own, keep their library
# in one shared folder (the cloudFolder setting), as two computers would with
# a folder a sync tool keeps equal. Each on a virtual X server of its own,
# both type into the same note at once for the given number of seconds.
# Every word either typed must end in that note once, both copies must end
# with the same note, and at most one copy of it may be made. Prints the
# words each typed, the words in the note and the copies.
# Usage: two-instances-one-note.sh velto seconds [Xvfb] [xdotool] [sqlite3]
set -euo pipefail
program=$1 seconds=$2 xvfb=${3:-} xdotool=${4:-} sqlite3=${5:-}
source "$(dirname "$0")/virtual-display.sh"

cloud="$work/cloud" library="$work/cloud/Velto"
notes="$library/Notes"
mkdir -p "$library"
export QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1
unset QT_QPA_PLATFORMTHEME

fail() {
  echo "FAILED: $*"
  ls -la "$notes" || true
  for file in "$notes"/*.md; do echo "--- $file"; cat "$file"; done
  for who in a b; do
    if [ -s "$work/$who.log" ]; then echo "--- log of $who"; cat "$work/$who.log"; fi
  done
  exit 1
}

# Runs xdotool on the display of copy $1.
on() {
  local display=display_$1
  shift
  DISPLAY=${!display} "$xdotool" "$@"
}

# Waits (bounded) for the window of copy $1 whose whole title is $2.
window_of() {
  local found display=display_$1
  found=$(timeout "$patience" env DISPLAY="${!display}" "$xdotool" search --sync --onlyvisible --name "^$2\$") \
    || return 1
  echo "${found%%$'\n'*}"
}

# One copy on a display of its own, its library the shared folder.
start() {
  local who=$1 data="$work/$1" home="$work/$1-home" window
  start_virtual_display 1280x800
  # The next display is asked for through the same name.
  rm -f "$work/display.$BASHPID"
  declare -g "display_$who=$DISPLAY"
  make_profile
  printf 'syncWithICloud=true\ncloudFolder=%s\niCloudLibraryRoot=%s\n' "$cloud" "$library" \
    >>"$data/app.velto.development.conf"
  start_in_profile "$program" >"$work/$who.log" 2>&1
  pids+=($!)
  declare -g "app_$who=$!"
  window=$(window_of "$who" "All Notes") || fail "copy $who shows no window"
  on "$who" windowfocus --sync "$window"
}

# The note's own file; a copy's title says "(changed outside)".
note_file() { grep -l -x '# Together' "$notes"/*.md 2>/dev/null | head -n 1; }
stored() {
  if [ -x "$sqlite3" ]; then
    "$sqlite3" "$work/$1/velto.sqlite" "SELECT plain FROM notes WHERE title = 'Together'" 2>/dev/null || true
  fi
}
words_in() { grep -o -E '\b[ab][0-9]{4}\b' "$@" 2>/dev/null || true; }

start a
on a key ctrl+n
on a type --delay 20 "Together"
on a key Return
on a type --delay 20 "go "
deadline=$((SECONDS + patience))
until [ -n "$(note_file)" ] && grep -q '^go' "$(note_file)"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "copy a never wrote the note"
  sleep 0.1
done
note=$(note_file)

# The second copy finds the note in the library once its first read of the
# folder has taken it in: the first card under its search field, opened with Return.
start b
deadline=$((SECONDS + patience))
until [ ! -x "$sqlite3" ] || [ -n "$(stored b)" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "copy b never read the note from the library"
  sleep 0.1
done
on b key ctrl+shift+f
on b type --delay 20 "Together"
on b key Return
window_of b "Together" >/dev/null || fail "copy b never opened the note"
for who in a b; do on "$who" key ctrl+End; done

# Both type at once, each its own words, until the time is up.
type_for() {
  local who=$1 n=0 end=$((SECONDS + seconds)) word
  while [ "$SECONDS" -lt "$end" ]; do
    word=$(printf '%s%04d' "$who" "$n")
    on "$who" type --delay 30 "$word "
    echo "$word" >>"$work/typed-$who"
    n=$((n + 1))
  done
}
: >"$work/typed-a"
: >"$work/typed-b"
type_for a &
typing_a=$!
type_for b &
typing_b=$!
wait "$typing_a" "$typing_b"

# Each saves its last words and takes in the other's; then both quit.
typed=$(cat "$work/typed-a" "$work/typed-b" | wc -l)
deadline=$((SECONDS + patience))
until { [ "$(words_in "$note" | sort -u | wc -l)" -ge "$typed" ] && [ "$(stored a)" = "$(stored b)" ]; } \
  || [ "$SECONDS" -ge "$deadline" ]; do
  sleep 0.5
done
for who in a b; do
  on "$who" key ctrl+q
  app=app_$who
  timeout "$patience" tail --pid="${!app}" -f /dev/null || fail "copy $who did not quit"
done

in_note=$(words_in "$note" | sort -u | wc -l)
twice=$(words_in "$note" | sort | uniq -d | wc -l)
copies=$( (grep -l -- '(changed outside)' "$notes"/*.md 2>/dev/null || true) | wc -l)
elsewhere=$(for file in "$notes"/*.md; do [ "$file" = "$note" ] || words_in "$file"; done | sort -u | wc -l)
echo "typed: a $(wc -l <"$work/typed-a") words, b $(wc -l <"$work/typed-b") words;" \
  "in the note: $in_note of $typed ($twice twice); copies: $copies, holding $elsewhere words"
missing=$(cat "$work/typed-a" "$work/typed-b" | sort | comm -23 - <(words_in "$note" | sort -u) | head -n 5)
[ -z "$missing" ] || fail "words typed but not in the note: $missing"
[ "$twice" -eq 0 ] || fail "words in the note twice: $(words_in "$note" | sort | uniq -d | head -n 5)"
[ "$copies" -le 1 ] || fail "$copies copies of the note"
if [ "$(stored a)" != "$(stored b)" ]; then
  diff <(stored a | words_in) <(stored b | words_in) | head -n 10
  fail "the copies ended with different notes"
fi
echo "every word typed on either copy is in the note"

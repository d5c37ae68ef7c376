#!/usr/bin/env bash
# The real application on a data folder that fills up: what is typed then is
# marked "Not saved", quitting asks first instead of dropping it, and once
# there is room again the text reaches the note file. The data folder is a
# small tmpfs, so this needs the right to mount one; it skips without it.
# Screenshots of the mark and of the question are kept for a person.
# Usage: full-disk.sh velto artifacts-folder [Xvfb] [xdotool] [ffmpeg]
set -euo pipefail
program=$1 artifacts=$2 xvfb=${3:-} xdotool=${4:-} ffmpeg=${5:-}
source "$(dirname "$0")/virtual-display.sh"

data="$work/data" home="$work/home" log="$work/velto.log"
mkdir -m 700 -p "$data" "$home" "$home/run" "$artifacts"
if ! mount -t tmpfs -o size=6m,mode=700 velto-full-disk "$data" 2>/dev/null; then
  echo "cannot mount a small file system here: skipped"
  exit 77
fi
trap 'stop_processes; umount -l "$data"; rm -rf "$work"' EXIT
start_virtual_display 1280x800
printf '[General]\nlanguage=english\n' >"$data/app.velto.development.conf"
export QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1
unset QT_QPA_PLATFORMTHEME

shot() {
  if [ -x "$ffmpeg" ]; then
    "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1280x800 -i "$DISPLAY" -frames:v 1 \
      "$artifacts/$1.png" && echo "screenshot: $artifacts/$1.png"
  fi
}

fail() {
  echo "FAILED: $*"
  if [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  shot failure || true
  exit 1
}

# Waits (bounded) for a visible window whose whole title matches $1; prints its id.
window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^($1)\$") || return 1
  echo "${found%%$'\n'*}"
}

# Waits up to $2 seconds for the log to hold $1.
log_says() {
  local deadline=$((SECONDS + $2))
  until grep -q -- "$1" "$log" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

start_in_profile "$program" >>"$log" 2>&1
app=$!
pids+=($app)

focus_main_window
"$xdotool" key ctrl+n
"$xdotool" type --delay 20 "Crowded"
window_named "Crowded" >/dev/null || fail "the typed title never became the window's title"
"$xdotool" key Return
# The title's save has landed once its file is there.
deadline=$((SECONDS + patience))
until compgen -G "$data/Library/Notes/*.md" >/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the new note's file never appeared"
  sleep 0.1
done
file=$(compgen -G "$data/Library/Notes/*.md" | head -n1)

# Now the disk is full.
dd if=/dev/zero of="$data/filler" bs=64k 2>/dev/null || true
"$xdotool" type --delay 20 "typed while the disk was full"
log_says "A store write did not happen" "$patience" || fail "the failed save was never reported"
shot full-disk-not-saved

"$xdotool" key ctrl+q
# The question holds the application: it must not leave with the text unwritten.
if timeout 3 tail --pid="$app" -f /dev/null; then fail "Velto quit at once with an unsaved note"; fi
shot full-disk-quit-question
grep -q "typed while the disk was full" "$file" && fail "the note file holds text the disk had no room for"

# Room again; Cancel, then Quit once more: the note is written and Velto goes.
rm -f "$data/filler"
"$xdotool" key Escape
"$xdotool" key ctrl+q
timeout "$patience" tail --pid="$app" -f /dev/null || fail "Velto did not quit once there was room"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "Velto exited with status $status"
grep -q "typed while the disk was full" "$file" || { cat "$file"; fail "the note file lacks the text typed while the disk was full"; }

# Started again on a full disk: the notes are there, not a temporary database.
dd if=/dev/zero of="$data/filler" bs=64k 2>/dev/null || true
start_in_profile "$program" >>"$log" 2>&1
app=$!
pids+=($app)
again=$(window_named "All Notes") || fail "no window after a start on a full disk"
log_says "Opening the database for this process alone" "$patience" || fail "the database was not opened on the full disk"
grep -q "Using the fallback database" "$log" && fail "a start on a full disk fell back to a temporary database"
# For a person: the card of the note, and the toast saying the disk is full.
shot full-disk-start
rm -f "$data/filler"
timeout "$patience" "$xdotool" windowfocus --sync "$again" || fail "could not focus the window after the start on a full disk"
quit_and_wait "$app" " after a start on a full disk"
echo "the text typed on a full disk was kept, asked about at quit, and written once there was room;" \
  "a start on a full disk showed the notes"

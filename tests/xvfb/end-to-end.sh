#!/usr/bin/env bash
# Drives the real application on a virtual X server the way a person would:
# writes a note with a title and a bulleted list, goes back to the gallery,
# finds the note by searching, opens it, exports it as Markdown through the
# file dialog, adds an item and quits at once. Checks the library folder, the
# exported file and the exit status. Runs in the light and in the dark
# appearance side by side, each with a fresh data folder on its own X server,
# and keeps screenshots of the main states.
# Usage: end-to-end.sh velto artifacts-folder [Xvfb] [xdotool] [ffmpeg]
set -euo pipefail
program=$1 artifacts=$2 xvfb=${3:-} xdotool=${4:-} ffmpeg=${5:-}
source "$(dirname "$0")/virtual-display.sh"
# The pictures are also how the script knows an in-window sheet is up.
if [ ! -x "$ffmpeg" ]; then
  echo "ffmpeg is not installed: skipped"
  exit 77
fi

fail() {
  echo "FAILED ($appearance): $*"
  if [ -n "${log:-}" ] && [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size "$screen" -i "$DISPLAY" -frames:v 1 \
    "$artifacts/$appearance-failure.png" && echo "screen at the failure: $artifacts/$appearance-failure.png"
  exit 1
}

screen=1280x800
export QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1
# Qt's own file dialog, never a desktop portal, and nothing of the user's own.
unset QT_QPA_PLATFORMTHEME
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png "$artifacts"/*.md

# Waits (bounded) for a visible window whose whole title is $1; prints its id.
window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^$1\$") || return 1
  echo "${found%%$'\n'*}"
}

# Gives the keyboard to the window; no window manager does that here.
focus() {
  timeout "$patience" "$xdotool" windowfocus --sync "$1" || fail "could not focus window $1"
}

# A picture of the window once it has stopped changing: of three grabs 0.2 s
# apart (one ffmpeg run, which takes about a second to start), two in a row
# agree (a blinking caret changes at most once in that time) and, with $3,
# differ from that earlier picture; bounded in time.
shoot() {
  local window=$1 name=$2 unlike=${3:-} deadline X Y WIDTH HEIGHT grab kept
  eval "$("$xdotool" getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  grab="$work/$appearance-grab"
  deadline=$((SECONDS + patience))
  while :; do
    "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -framerate 5 -video_size "${WIDTH}x${HEIGHT}" \
      -i "$DISPLAY+$X,$Y" -frames:v 3 "$grab%d.png"
    kept=
    for pair in "1 2" "2 3"; do
      set -- $pair
      if cmp -s "$grab$1.png" "$grab$2.png" && ! { [ -n "$unlike" ] && cmp -s "$grab$1.png" "$unlike"; }; then
        kept="$grab$2.png"
        break
      fi
    done
    [ -z "$kept" ] || break
    [ "$SECONDS" -lt "$deadline" ] || { echo "note: the $name picture never settled"; kept="$grab3.png"; break; }
  done
  mv "$kept" "$artifacts/$appearance-$name.png"
}

# The lines of a Markdown text that say something, without a front matter.
body_lines() {
  awk 'NR == 1 && $0 == "---" { front = 1; next } front && $0 == "---" { front = 0; next } !front && NF' "$1"
}

run() {
  appearance=$1
  local data="$work/$appearance" home="$work/$appearance-home"
  mkdir -m 700 -p "$data" "$home" "$home/run"
  # The settings file a VELTO_DATA run reads: English (window titles are
  # waited for by name), the appearance of this round, and plain text as the
  # last export format, so that choosing Markdown on the sheet must work.
  local settings="$data/app.velto.development.conf"
  printf '[General]\nlanguage=english\nappearance=%s\nexportFormat=text\n' "$appearance" >"$settings"
  log="$work/$appearance.log"
  start_in_profile "$program" >"$log" 2>&1
  local app=$!
  pids+=($app)

  local main
  main=$(window_named "All Notes") || fail "no window titled All Notes"
  [ -n "$main" ] || fail "no window titled All Notes"
  focus "$main"

  # A new note takes the keyboard; its first line becomes the title.
  "$xdotool" key ctrl+n
  "$xdotool" type --delay 12 "Groceries"
  "$xdotool" key Return
  "$xdotool" type --delay 12 -- "- milk"
  "$xdotool" key Return
  "$xdotool" type --delay 12 "eggs"
  window_named "Groceries" >/dev/null || fail "the typed title never became the window's title"

  # Back to the gallery, then find the note by searching and open it.
  "$xdotool" key alt+Left
  window_named "All Notes" >/dev/null || fail "the note did not close back to the gallery"
  shoot "$main" gallery
  "$xdotool" key ctrl+shift+f
  "$xdotool" type --delay 12 "Groceries"
  shoot "$main" search "$artifacts/$appearance-gallery.png"
  "$xdotool" key Return
  window_named "Groceries" >/dev/null || fail "searching did not find and open the note"
  shoot "$main" note

  # Export through the sheet, choosing Markdown by keys (Tab to its choice,
  # Space), and Qt's file dialog.
  local exported="$work/out-$appearance/Groceries list.md" dialog
  mkdir -p "$(dirname "$exported")"
  "$xdotool" key ctrl+shift+e
  shoot "$main" export-opened "$artifacts/$appearance-note.png"
  "$xdotool" key Tab Tab space
  shoot "$main" export "$artifacts/$appearance-export-opened.png"
  "$xdotool" key Return
  dialog=$(window_named "Save As") || fail "no file dialog"
  [ -n "$dialog" ] || fail "no file dialog"
  focus "$dialog"
  "$xdotool" key ctrl+a
  "$xdotool" type --delay 8 "$exported"
  "$xdotool" key Return
  local deadline=$((SECONDS + patience)) again=$((SECONDS + 3)) still
  until [ -s "$exported" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the export wrote nothing to $exported"
    # On a loaded machine the file name's completion list can show up late
    # and take the Return; while the dialog is still open, press it again.
    if [ "$SECONDS" -ge "$again" ]; then
      again=$((SECONDS + 3))
      if still=$("$xdotool" search --onlyvisible --name "^Save As\$" 2>/dev/null) && [ -n "$still" ]; then
        timeout 5 "$xdotool" windowfocus --sync "${still%%$'\n'*}" 2>/dev/null && "$xdotool" key Return
      fi
    fi
    sleep 0.1
  done

  # Without a window manager nobody hands the keyboard back after the dialog.
  # One more item, and quit at once: the quit must keep what autosave has
  # not written yet.
  focus "$main"
  "$xdotool" key ctrl+End Return
  "$xdotool" type --delay 12 "bread"
  quit_and_wait "$app"

  # One note file in the library, holding the title and the list as Markdown;
  # the export was made before the last item.
  local files=("$data"/Library/Notes/*.md)
  [ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] || fail "expected one note file, found: ${files[*]}"
  local expected=$'# Groceries\n- milk\n- eggs'
  [ "$(body_lines "${files[0]}")" = "$expected"$'\n- bread' ] \
    || { cat "${files[0]}"; fail "the note file does not hold the typed title and list"; }
  [ "$(body_lines "$exported")" = "$expected" ] \
    || { cat "$exported"; fail "the exported file does not hold the note"; }
  grep -qx 'exportFormat=markdown' "$settings" || fail "the chosen export format was not kept"
  cp "${files[0]}" "$artifacts/$appearance-library-note.md"
  cp "$exported" "$artifacts/$appearance-exported.md"
  echo "$appearance: note written, found, exported and Velto quit cleanly"
}

# The two rounds run side by side, each on its own X server, and tell their
# story once both are over.
rounds=()
for appearance in light dark; do
  (
    pids=()
    trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
    start_virtual_display "$screen"
    # The pointer stays outside the window so that no hover shows in the pictures.
    "$xdotool" mousemove 1279 799
    run "$appearance"
  ) >"$work/$appearance.out" 2>&1 &
  rounds+=($!)
  pids+=($!)
done
status=0
for round in "${rounds[@]}"; do wait "$round" || status=1; done
cat "$work/light.out" "$work/dark.out"
[ "$status" -eq 0 ] || exit 1
echo "screenshots: $artifacts"

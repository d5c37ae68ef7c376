#!/usr/bin/env bash
# Switches the real application to Dark and back to Light in its settings
# window while a note is open beside it, for a short note and for each longer
# size asked for: the note's text must turn light on the dark page, then dark
# on the light page, in the window that shows it, without the note being
# closed and opened again. The settings are reached by pointer, where the
# accessibility bus says their controls are drawn; the note's window is read
# in grey from the screen until it shows what is expected (bounded).
# Usage: dark-and-back.sh velto [Xvfb] [xdotool] [ffmpeg] [dbus-daemon] [bytes...]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-} ffmpeg=${4:-} dbus=${5:-}
shift $(($# < 5 ? $# : 5))
sizes=(0 "$@")
here=$(dirname "$0")
source "$here/virtual-display.sh"
if [ ! -x "$ffmpeg" ]; then
  echo "ffmpeg is not installed: skipped"
  exit 77
fi
if [ ! -x "$dbus" ]; then
  echo "dbus-daemon is not installed: skipped"
  exit 77
fi

screen=1920x1080 round=setup
fail() {
  echo "FAILED ($round): $*"
  if [ -n "${log:-}" ] && [ -s "$log" ]; then echo "--- application log"; tail -n 40 "$log"; fi
  local shot="${TMPDIR:-/tmp}/velto-dark-and-back-failure.png"
  "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size "$screen" -i "$DISPLAY" -frames:v 1 \
    "$shot" && echo "screen at the failure: $shot"
  exit 1
}

# Everything started from here, the buses too, keeps its files in the scratch
# home: another run beside this one has its own accessibility bus.
home="$work/home"
mkdir -m 700 -p "$home" "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_DATA_HOME="$home/share"
start_accessible_session "$dbus"

start_virtual_display "$screen"

window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^$1\$") || return 1
  echo "${found%%$'\n'*}"
}

click() {
  timeout "$patience" "$python" "$here/click-named.py" "$xdotool" "$1" "$2" || fail "could not click \"$2\" in $1"
}

# A note file of about $1 bytes: a title and paragraphs of plain words.
write_note() {
  local file="$data/Library/Notes/6C1B2E3D-4F5A-4B6C-8D7E-9F0A1B2C3D4E.md"
  mkdir -p "$(dirname "$file")"
  {
    printf -- '---\ncreated: 2024-03-05T14:07:09Z\nformat: 1\nid: 6C1B2E3D-4F5A-4B6C-8D7E-9F0A1B2C3D4E\n'
    printf -- 'modified: 2024-03-06T08:00:00Z\n---\n# Groceries\n'
    local line="Milk and eggs and bread and tea and jam and butter and cheese and apples and pears and plums."
    local written=0
    printf '%s\n\n' "$line"
    while [ "$written" -lt "$1" ]; do
      printf '%s\n\n' "$line $line $line $line $line $line $line $line $line $line"
      written=$((written + 950))
    done
  } >"$file"
}

# Reads the note's page, below the window's header and above its footer, in
# grey, until it is "light" (dark ink on a light page) or "dark" (light ink
# on a dark page): most of it page, and a few hundred pixels of ink, which no
# caret alone makes.
until_page() {
  local want=$1 deadline=$((SECONDS + patience)) X Y WIDTH HEIGHT seen=
  eval "$("$xdotool" getwindowgeometry --shell "$note" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  local top=90 bottom=60
  while :; do
    "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x$((HEIGHT - top - bottom))" \
      -i "$DISPLAY+$X,$((Y + top))" -frames:v 1 -f rawvideo -pix_fmt gray "$work/page.raw"
    seen=$("$python" - "$work/page.raw" "$want" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
want = sys.argv[2]
page = sorted(data)[len(data) // 2]
if want == "light":
    ink = sum(1 for v in data if v < 90)
    ok = page > 170 and ink >= 400
else:
    ink = sum(1 for v in data if v > 170)
    ok = page < 70 and ink >= 400
print("%s page %d, %d pixels of ink, brightest %d" % ("ok" if ok else "no", page, ink, max(data)))
PY
    )
    [ "${seen%% *}" = ok ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "the note never showed $want ($seen)"
  done
}

for size in "${sizes[@]}"; do
  round="note of ${size} bytes"
  data="$work/data-$size" log="$work/velto-$size.log"
  mkdir -m 700 -p "$data"
  printf '[General]\nlanguage=english\nappearance=light\n' >"$data/app.velto.development.conf"
  write_note "$size"
  VELTO_DATA="$data" "$program" >"$log" 2>&1 &
  app=$!
  pids+=($app)

  main=$(window_named "All Notes") || fail "no window titled All Notes"
  click "All Notes" "Groceries"
  note=$(window_named "Groceries") || fail "the card did not open the note"
  until_page light

  "$xdotool" key ctrl+comma
  prefs=$(window_named "Settings") || fail "Ctrl+, opened no settings window"
  # Beside the note's window, which stays in sight.
  "$xdotool" windowmove --sync "$prefs" 1100 100
  click "Settings" "Appearance"
  click "Settings" "Dark appearance"
  until_page dark
  click "Settings" "Light appearance"
  until_page light
  [ "$(window_named "Groceries")" = "$note" ] || fail "the note's window changed"

  timeout "$patience" "$xdotool" windowfocus --sync "$main" || fail "could not focus the note's window"
  quit_and_wait "$app" " ($round)"
done
echo "the open note turned light on dark and dark on light at once, for notes of ${sizes[*]} bytes"

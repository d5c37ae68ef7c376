#!/usr/bin/env bash
# Picks a row of a note card's menu by pointer in the real application, whose
# window has its menu bar: writes a note, right-clicks its card, finds where
# the menu draws "Pin to Top" (the area that lights up when the row is chosen
# from the keyboard), clicks the middle of that area and checks that the note
# file says the note is pinned.
# Usage: card-menu.sh velto [Xvfb] [xdotool] [ffmpeg]
set -euo pipefail
program=$1 xvfb=${2:-} xdotool=${3:-} ffmpeg=${4:-}
source "$(dirname "$0")/virtual-display.sh"
# The pictures are how the script sees where the menu is drawn.
if [ ! -x "$ffmpeg" ]; then
  echo "ffmpeg is not installed: skipped"
  exit 77
fi

log="$work/velto.log"
fail() {
  echo "FAILED: $*"
  if [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  exit 1
}

start_virtual_display 1280x800
export QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1
unset QT_QPA_PLATFORMTHEME
data="$work/data" home="$work/home"
make_profile
start_in_profile "$program" >"$log" 2>&1
app=$!
pids+=($app)

window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^$1\$") || return 1
  echo "${found%%$'\n'*}"
}
focus_main_window
# The gallery's menu bar is part of the window: its coordinates start above it.
eval "$("$xdotool" getwindowgeometry --shell "$main" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"

"$xdotool" key ctrl+n
"$xdotool" type --delay 12 "Groceries"
window_named "Groceries" >/dev/null || fail "the typed title never became the window's title"
"$xdotool" key alt+Left
window_named "All Notes" >/dev/null || fail "the note did not close back to the gallery"
deadline=$((SECONDS + patience))
until note=$(ls "$data"/Library/Notes/*.md 2>/dev/null) && [ -n "$note" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the note was never written"
  sleep 0.1
done

# The window in grey, one byte a pixel.
grab() {
  "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 -f rawvideo -pix_fmt gray "$1"
}
# Grabs into $1 until two grabs in a row agree and, with $2, differ from that
# earlier grab; bounded in time.
settled() {
  local deadline=$((SECONDS + patience))
  grab "$1"
  while :; do
    grab "$work/next.raw"
    if cmp -s "$1" "$work/next.raw" && ! { [ -n "${2:-}" ] && cmp -s "$1" "$2"; }; then return 0; fi
    mv "$work/next.raw" "$1"
    [ "$SECONDS" -lt "$deadline" ] || return 1
  done
}

# The only card is the first of Today, below the header: right-click inside it.
settled "$work/gallery.raw" || fail "the gallery never settled"
"$xdotool" mousemove --window "$main" 100 320 click 3
settled "$work/menu.raw" "$work/gallery.raw" || fail "no menu came up on the card"
# Away from the menu, so that only the keyboard lights a row.
"$xdotool" mousemove --window "$main" $((WIDTH - 5)) $((HEIGHT - 5))
settled "$work/menu.raw" || fail "the menu never settled"
"$xdotool" key p
settled "$work/lit.raw" "$work/menu.raw" || fail "no row lit up for the key P"
read -r changed left top right bottom < <(cmp -l "$work/menu.raw" "$work/lit.raw" | awk -v w="$WIDTH" '
  { o = $1 - 1; x = o % w; y = int(o / w)
    if (!n || x < x0) x0 = x; if (!n || x > x1) x1 = x; if (!n || y < y0) y0 = y; if (!n || y > y1) y1 = y; n++ }
  END { print n + 0, x0 + 0, y0 + 0, x1 + 0, y1 + 0 }')
height=$((bottom - top + 1))
# One row of the menu is 32 high.
[ "$changed" -gt 0 ] && [ "$height" -ge 24 ] && [ "$height" -le 40 ] \
  || fail "what lit up is not one row: $changed pixels in ${left},${top} to ${right},${bottom}"
"$xdotool" mousemove --window "$main" $(((left + right) / 2)) $(((top + bottom) / 2)) click 1

deadline=$((SECONDS + patience))
until grep -qx 'pinned: true' "$note"; do
  [ "$SECONDS" -lt "$deadline" ] || { cat "$note"; fail "a click on Pin to Top as drawn did not pin the note"; }
  sleep 0.1
done

quit_and_wait "$app"
echo "a click on a card menu's row as drawn ran that row"

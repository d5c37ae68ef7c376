#!/usr/bin/env bash
# Two copies of Velto on one virtual X server, each with its own data folder,
# share a note the way two people would: the host writes a note and starts
# sharing it, the guest scans its QR code, is told where the host listens
# (an address hint) and joins from the join sheet; what the guest types
# reaches the host's note file. Keeps screenshots of both windows.
# Usage: live-share.sh velto artifacts-folder [Xvfb] [xdotool] [ffmpeg] [zbarimg]
set -euo pipefail
program=$1 artifacts=$2 xvfb=${3:-} xdotool=${4:-} ffmpeg=${5:-} zbarimg=${6:-}
source "$(dirname "$0")/virtual-display.sh"
if [ ! -x "$ffmpeg" ] || [ ! -x "$zbarimg" ] || ! command -v ss python3 >/dev/null; then
  echo "ffmpeg, zbarimg, ss or python3 is not installed: skipped"
  exit 77
fi

fail() {
  echo "FAILED: $*"
  for who in host guest; do
    if [ -s "$work/$who.log" ]; then echo "--- $who log"; cat "$work/$who.log"; fi
  done
  "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size 2400x800 -i "$DISPLAY" -frames:v 1 \
    "$artifacts/failure.png" && echo "screen at the failure: $artifacts/failure.png"
  exit 1
}

start_virtual_display 2400x800
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME VELTO_NO_NETWORK
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png

# Starts one copy; its data folder, settings in English, a home of its own.
start() {
  local who=$1 peers=${2:-} data="$work/$1" home="$work/$1-home"
  make_profile
  start_in_profile env VELTO_PEERS="$peers" "$program" >"$work/$who.log" 2>&1
  pids+=($!)
  echo $!
}

# Waits (bounded) for a visible window of the process whose whole title is $2
# (--all: by default xdotool takes a window that meets any one condition).
window_of() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --all --onlyvisible --pid "$1" --name "^$2\$") || return 1
  echo "${found%%$'\n'*}"
}

focus() {
  timeout "$patience" "$xdotool" windowfocus --sync "$1" || fail "could not focus window $1"
}

# A picture of a window.
shoot() {
  local X Y WIDTH HEIGHT
  eval "$("$xdotool" getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 "$2"
}

# The host writes a note and shares it from the people icon of its header bar.
host_app=$(start host)
host=$(window_of "$host_app" "All Notes") || fail "the host shows no window"
focus "$host"
"$xdotool" key ctrl+n
"$xdotool" type --delay 12 "Shared plans"
"$xdotool" key Return
"$xdotool" type --delay 12 "Bring the map"
window_of "$host_app" "Shared plans" >/dev/null || fail "the host's note never got its title"
"$xdotool" mousemove --window "$host" 902 45 click 1
"$xdotool" mousemove --window "$host" 855 158 click 1

# The link is read from the panel's QR code, as a phone would. On a busy
# machine the click on Start Sharing can land while the panel is still coming
# in and be lost: click it again now and then (once sharing, that spot is the
# link's field, where a click changes nothing). The panel's small code does
# not always read at one pixel per point, so the large one is opened too.
link="" deadline=$((SECONDS + patience)) retry=$((SECONDS + 3))
until [ -n "$link" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "no readable QR code in the host's share panel"
  sleep 0.2
  shoot "$host" "$work/host.png"
  link=$("$zbarimg" -q --raw "$work/host.png" 2>/dev/null | head -n 1 || true)
  if [ -z "$link" ] && [ "$SECONDS" -ge "$retry" ]; then
    "$xdotool" mousemove --window "$host" 855 158 click 1
    "$xdotool" mousemove --window "$host" 735 214 click 1
    retry=$((SECONDS + 4))
  fi
done
cp "$work/host.png" "$artifacts/host-sharing.png"
case "$link" in https://join.velto.app/*) ;; *) fail "the QR code holds no invite link: $link" ;; esac

# The address hint: the host's endpoint id (the first 32 bytes of the code,
# in the invite's base32 alphabet) and the ports it listens on.
code=${link##*/}
id=$(python3 -c '
import sys
alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
bits = "".join(format(alphabet.index(c), "05b") for c in sys.argv[1].upper())
print(bytes(int(bits[i:i + 8], 2) for i in range(0, 256, 8)).hex())' "$code")
# The host's nearby service listens too; a dial moves on from an address that
# does not answer as a peer, so every port is a hint, the ones listening on
# both address families (the peer endpoint) first.
ports=$(ss -ltnpH | awk -v pid="pid=$host_app," '$0 ~ pid { n = split($4, a, ":"); print a[n] }' |
  sort | uniq -c | sort -k1,1nr | awk '{ print $2 }')
[ -n "$ports" ] || fail "the host listens on no port"
hints=""
for port in $ports; do hints="$hints $id=127.0.0.1:$port"; done

# The guest joins from its join sheet with the link.
guest_app=$(start guest "$hints")
guest=$(window_of "$guest_app" "All Notes") || fail "the guest shows no window"
"$xdotool" windowmove "$guest" 1300 0
focus "$guest"
"$xdotool" key ctrl+shift+j
"$xdotool" type --delay 4 "$link"
"$xdotool" key Return
window_of "$guest_app" "Shared plans" >/dev/null || fail "the guest never opened the shared note"

# What the guest types reaches the host's note file.
"$xdotool" key ctrl+End
"$xdotool" type --delay 12 " and snacks"
deadline=$((SECONDS + patience))
until grep -qs "Bring the map and snacks" "$work/host"/Library/Notes/*.md; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the guest's typing never reached the host's note file"
  sleep 0.2
done
shoot "$guest" "$artifacts/guest-joined.png"
shoot "$host" "$artifacts/host-with-guest.png"

for app in "$guest_app" "$host_app"; do
  kill -TERM "$app"
  timeout "$patience" tail --pid="$app" -f /dev/null || fail "Velto did not quit on SIGTERM"
done
echo "shared and joined"

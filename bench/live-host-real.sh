#!/usr/bin/env bash
# The real application as the host of a long shared note, on a virtual X
# server, while guests of velto_bench_live_host (--guest) and
# velto_bench_live_crowd (VELTO_CROWD) dial it over loopback. The host
# imports a Markdown note of about 4.5 M characters handed to it as a file
# and shares it from its share panel; the link is read from the panel's QR
# code. Then, one after another:
#   crowd     50 guests join at once: how each fared;
#   changes   a guest's 64 KiB changes, 20 in and 20 out: how long each took
#             to be taken (median and longest, ms);
#   stalled   a typist for 45 s and 20 guests that stop reading: the host's
#             growth (VmRSS) at most and at the end, and how many were let go;
#   hellos    200 invite holders that only say hello, and a guest that joins
#             meanwhile.
# After each the host must still run. Not part of the tests: run by hand.
# Usage: bench/live-host-real.sh VELTO BENCH_LIVE_HOST BENCH_LIVE_CROWD [shape...]
set -euo pipefail
program=$1 bench=$2 crowd=$3
shift 3
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(crowd changes stalled hellos)
xvfb=$(command -v Xvfb || true) xdotool=$(command -v xdotool || true) zbarimg=$(command -v zbarimg || true)
ffmpeg=$(command -v ffmpeg || true)
source "$(dirname "$0")/../tests/xvfb/virtual-display.sh"
patience=300

fail() {
  echo "FAILED: $*"
  [ -s "$work/host.log" ] && tail -n 40 "$work/host.log"
  exit 1
}

start_virtual_display 2400x900
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME VELTO_NO_NETWORK
data="$work/host" home="$work/host-home"
make_profile

# A long note, some of it bold and linked, as people write.
note="$work/Long plans.md"
python3 - "$note" <<'EOF'
import sys
words = "some words of a sentence "
out = ["# Long plans", ""]
size = 0
n = 0
while size < 4_500_000:
    n += 1
    line = (words * 3) + ("**" + words.strip() + "** " if n % 4 == 0 else "") \
        + ("[a link](https://example.com) " if n % 9 == 0 else "") + words
    out.append(line)
    out.append("")
    size += len(line) + 2
open(sys.argv[1], "w").write("\n".join(out))
EOF

start_in_profile "$program" >"$work/host.log" 2>&1
app=$!
pids+=($app)
window=$(timeout "$patience" "$xdotool" search --sync --all --onlyvisible --pid "$app" --name "^All Notes$") ||
  fail "the host shows no window"
# A second launch hands the file to the running one, which imports and opens it.
start_in_profile "$program" "$note" >>"$work/host.log" 2>&1
timeout "$patience" "$xdotool" search --sync --all --onlyvisible --pid "$app" --name "^Long plans$" >/dev/null ||
  fail "the host never opened the imported note"
window=$(timeout "$patience" "$xdotool" search --sync --all --onlyvisible --pid "$app" --name "^Long plans$" | head -n 1)
"$xdotool" windowfocus --sync "$window"
"$xdotool" mousemove --window "$window" 902 45 click 1
"$xdotool" mousemove --window "$window" 855 158 click 1
link="" deadline=$((SECONDS + patience)) retry=$((SECONDS + 3))
until [ -n "$link" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "no readable QR code in the host's share panel"
  sleep 0.5
  eval "$("$xdotool" getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  "$ffmpeg" -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
    -frames:v 1 "$work/host.png"
  link=$("$zbarimg" -q --raw "$work/host.png" 2>/dev/null | head -n 1 || true)
  if [ -z "$link" ] && [ "$SECONDS" -ge "$retry" ]; then
    "$xdotool" mousemove --window "$window" 855 158 click 1
    "$xdotool" mousemove --window "$window" 735 214 click 1
    retry=$((SECONDS + 4))
  fi
done
code=${link##*/}
id=$(python3 -c '
import sys
alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
bits = "".join(format(alphabet.index(c), "05b") for c in sys.argv[1].upper())
print(bytes(int(bits[i:i + 8], 2) for i in range(0, 256, 8)).hex())' "$code")
# The host listens for nearby devices too: its peer endpoint is the port where
# a guest is welcomed.
guest() { QT_QPA_PLATFORM=offscreen "$bench" --guest "$1" "$id" "$port" "$code" "${@:2}" 2>>"$work/guests.log" || echo "(failed: $?)"; }
port=""
for candidate in $(ss -ltnpH | awk -v pid="pid=$app," '$0 ~ pid { n = split($4, a, ":"); print a[n] }' | sort -u); do
  port=$candidate
  [ "$(guest crowd 1 | cut -d' ' -f1)" = 1 ] && break
  port=""
done
[ -n "$port" ] || fail "no port of the host welcomes a guest"
echo "host $app shares $code on port $port"

resident() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$app/status"; }
alive() { kill -0 "$app" 2>/dev/null || fail "the host is gone after $1"; }
for shape in "${shapes[@]}"; do
  before=$(resident)
  case "$shape" in
    crowd)
      echo "crowd (welcomed waiting full other dropped slowest-s): $(guest crowd 50)" ;;
    changes)
      echo "changes (count median-ms longest-ms note-length): $(guest typist 20 0)" ;;
    stalled)
      coproc typist { guest typist 0 0.25; }
      typist_pid=$typist_PID
      coproc readers { guest stalled 20; }
      readers_pid=$readers_PID
      peak=$before
      for _ in $(seq 1 90); do
        sleep 0.5
        now=$(resident)
        [ "$now" -gt "$peak" ] && peak=$now
      done
      echo done >&"${readers[1]}"
      echo done >&"${typist[1]}"
      read -r let_go <&"${readers[0]}" || true
      read -r typed <&"${typist[0]}" || true
      # Only the guests: the host and the display are children too.
      wait "$typist_pid" "$readers_pid" || true
      echo "stalled: growth at most $((peak - before)) MiB, at the end $(($(resident) - before)) MiB;" \
        "readers let go, of them told why: $let_go; typist (count median-ms longest-ms note-length): $typed" ;;
    hellos)
      coproc holders { VELTO_CROWD="holders $id $port $code" QT_QPA_PLATFORM=offscreen "$crowd" \
        --benchmark_filter='^liveHelloCrowd/0/' 2>/dev/null; }
      holders_pid=$holders_PID
      sleep 3
      joined=$(VELTO_CROWD="guest $id $port $code" QT_QPA_PLATFORM=offscreen "$crowd" \
        --benchmark_filter='^liveHelloCrowd/0/' 2>/dev/null | grep '^joined' || true)
      echo done >&"${holders[1]}"
      wait "$holders_pid" || true
      echo "hellos: the guest among them: $joined" ;;
  esac
  [ -s "$work/guests.log" ] && tail -n 5 "$work/guests.log"
  alive "$shape"
  echo "  host resident $(resident) MiB (was $before)"
done

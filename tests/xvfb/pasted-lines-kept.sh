#!/usr/bin/env bash
# Pastes text another program copied with CR LF line ends into a new note of
# the real application on a virtual X server, with Ctrl+V and with
# Ctrl+Shift+V: the note file and the stored note the window shows after a
# relaunch hold exactly the lines pasted, without a line more.
# Usage: pasted-lines-kept.sh velto velto_clipboard_owner [Xvfb] [xdotool]
set -euo pipefail
program=$1 owner=$2 xvfb=${3:-} xdotool=${4:-}
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display 1280x800

start_fresh_app "$program"
new_note_titled "Pasted"

# Another program copies lines ended by CR LF.
printf 'line one\r\nline two\r\n\r\nline four\r\n' >"$work/pasted.txt"
"$owner" "$work/pasted.txt" >"$work/owner.out" 2>&1 &
pids+=($!)
deadline=$((SECONDS + patience))
until grep -qs ready "$work/owner.out"; do
  [ "$SECONDS" -lt "$deadline" ] || { cat "$work/owner.out"; fail "the clipboard owner never took the clipboard"; }
  sleep 0.1
done
"$xdotool" key ctrl+v
"$xdotool" type --delay 20 "then"
"$xdotool" key Return
"$xdotool" key ctrl+shift+v
"$xdotool" type --delay 20 "end"
quit_and_wait "$app"

note_body() {
  local files=("$data"/Library/Notes/*.md)
  [ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] || fail "expected one note file, found: ${files[*]}"
  # The body follows the front matter's closing line.
  awk 'seen >= 2 { print } /^---$/ { seen++ }' "${files[0]}"
}
# The lines, one a paragraph; the note file writes an empty paragraph as two empty lines.
expected=$'# Pasted\nline one\nline two\n\nline four\nthen\nline one\nline two\n\nline four\nend'
expected_file=${expected//$'two\n\n'/$'two\n\n\n'}
body=$(note_body)
[ "$body" = "$expected_file" ] || { printf '%s\n' "$body" | cat -A; fail "the note file does not hold the lines pasted"; }
if grep -q $'\r' <<<"$body"; then fail "a CR reached the note file"; fi

# The store holds the same lines, and so does what a relaunch shows and writes again.
stored_lines() {
  python3 - "$data/velto.sqlite" <<'PY'
import json, sqlite3, sys
body = sqlite3.connect(sys.argv[1]).execute("SELECT body FROM notes WHERE title = 'Pasted'").fetchone()[0]
for paragraph in json.loads(body)["p"]:
    print("".join(run.get("t", "") for run in paragraph.get("r") or []))
PY
}
lines=$(stored_lines) || fail "could not read the stored note"
[ "$lines" = "${expected#\# }" ] || { printf '%s\n' "$lines" | cat -A; fail "the stored note holds other lines"; }

start_in_profile "$program" >>"$log" 2>&1
app=$!
pids+=($app)
window=$(window_named "All Notes|Pasted") || fail "no window after the relaunch"
timeout "$patience" "$xdotool" windowfocus --sync "$window" || fail "could not focus the window"
quit_and_wait "$app" " after the relaunch"
[ "$(note_body)" = "$expected_file" ] || fail "the note file changed after the relaunch"
[ "$(stored_lines)" = "${expected#\# }" ] || fail "the stored note changed after the relaunch"
echo "pasted lines kept as pasted"

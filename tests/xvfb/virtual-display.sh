# Sourced by the scripts here once they have set $xvfb and $xdotool: skips
# (exit 77) when either is missing, gives a scratch folder $work and kills the
# processes listed in $pids on exit. start_virtual_display WxH starts Xvfb on
# a display it picks itself and exports DISPLAY.
if [ ! -x "$xvfb" ] || [ ! -x "$xdotool" ]; then
  echo "Xvfb or xdotool is not installed: skipped"
  exit 77
fi

# How long any one step may take to show (a window, a file, a log line): long
# enough for a busy machine, short of CTest's limit for the whole script.
patience=60

work=$(mktemp -d)
pids=()
# Ends every process in $pids and waits (bounded) until each has gone.
stop_processes() {
  local pid deadline
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A process still ending would write into the folders as they go.
  for pid in "${pids[@]}"; do
    deadline=$((SECONDS + 10))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup() {
  stop_processes
  rm -rf "$work"
}
trap cleanup EXIT

# A session bus of the script's own, as every desktop session has: without one
# the D-Bus library starts a bus itself by forking from the application, whose
# threads are running by then, and a child forked so can hang for good. A
# script that wants a bus of its own for something else starts it afterwards.
start_session_bus() {
  local daemon bus buspid
  daemon=$(command -v dbus-daemon) || return 0
  "$daemon" --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/session-bus.address" \
    4>"$work/session-bus.pid" 2>"$work/session-bus.log" || return 0
  read -r bus <"$work/session-bus.address" && read -r buspid <"$work/session-bus.pid" || return 0
  pids+=($buspid)
  export DBUS_SESSION_BUS_ADDRESS=$bus
}

start_virtual_display() {
  local display fifo="$work/display.$BASHPID" log="$work/xvfb.$BASHPID.log"
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || start_session_bus
  # Xvfb writes the display it chose to the descriptor once it takes clients.
  mkfifo "$fifo"
  # -noreset: the server would reset as the last client leaves, refusing whoever connects meanwhile.
  "$xvfb" -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$fifo" 2>"$log" &
  pids+=($!)
  read -r -t "$patience" display <"$fifo" || { echo "Xvfb did not start"; cat "$log"; exit 1; }
  export DISPLAY=":$display"
}

# For what a screen reader sees: a session bus from the daemon $1 (the
# accessibility bus starts on it by activation), Qt's bridge always on, and
# pyatspi's Python in $python. Skips (exit 77) when no bus can be had.
start_accessible_session() {
  local daemon=$1 bus buspid
  [ -x "$daemon" ] || { echo "dbus-daemon is not installed: skipped"; exit 77; }
  "$daemon" --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid" \
    2>"$work/bus.log" || { echo "no session bus could be started: skipped"; cat "$work/bus.log"; exit 77; }
  read -r bus <"$work/bus.address" && read -r buspid <"$work/bus.pid" \
    || { echo "the session bus did not say where it is: skipped"; exit 77; }
  pids+=($buspid)
  export DBUS_SESSION_BUS_ADDRESS=$bus QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset QT_QPA_PLATFORMTHEME NO_AT_BRIDGE
  find_pyatspi_python
}

# Waits (bounded, see patience) for a visible window whose whole title
# matches the pattern $1; prints its id. A script may define its own.
window_named() {
  local found
  found=$(timeout "$patience" "$xdotool" search --sync --onlyvisible --name "^($1)\$") || return 1
  echo "${found%%$'\n'*}"
}

# Waits for the gallery's window, focuses it and sets $main to it.
focus_main_window() {
  main=$(window_named "All Notes") || fail "no window titled All Notes"
  timeout "$patience" "$xdotool" windowfocus --sync "$main" || fail "could not focus the window"
}

# Presses Ctrl+Q and waits for the application $1 to end (see patience), with
# status 0; otherwise calls the script's fail with what happened and $2.
quit_and_wait() {
  local app=$1 when=${2:-} deadline=$((SECONDS + patience)) status=0
  "$xdotool" key ctrl+q
  while kill -0 "$app" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Velto did not quit on Ctrl+Q$when"
    sleep 0.1
  done
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "Velto exited with status $status$when"
}

# A data folder $data (English) and a home $home of the application's own, as
# a first start on a fresh desktop finds them.
make_profile() {
  mkdir -m 700 -p "$data" "$home" "$home/run"
  printf '[General]\nlanguage=english\n' >"$data/app.velto.development.conf"
}

# A first start's profile ($data, $home, $log under $work) on that display,
# without the desktop's theme or the network.
use_fresh_profile() {
  data="$work/data" home="$work/home" log="$work/velto.log"
  make_profile
  export QT_QPA_PLATFORM=xcb VELTO_NO_NETWORK=1
  unset QT_QPA_PLATFORMTHEME
}

# A script's own fail may show more; this one shows the application's log.
fail() {
  echo "FAILED: $*"
  if [ -s "$log" ]; then echo "--- application log"; cat "$log"; fi
  exit 1
}

# Starts "$@" in the background in that home and data folder; $! is its pid.
# Redirect the call to send the program's output elsewhere.
start_in_profile() {
  HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_DATA_HOME="$home/share" VELTO_DATA="$data" "$@" &
}

# The system's Python carries the distribution's pyatspi; another first on the
# PATH may not. Sets $python, or calls the script's fail.
find_pyatspi_python() {
  local candidate
  python=
  for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import pyatspi' 2>/dev/null; then python=$candidate; return; fi
  done
  fail "python3-pyatspi is not installed (scripts/setup installs it)"
}

# Starts the program $1 with a first start's profile, sets $app to it and
# focuses its gallery window.
start_fresh_app() {
  use_fresh_profile
  start_in_profile "$1" >"$log" 2>&1
  app=$!
  pids+=($app)
  focus_main_window
}

# A new note titled $1, the caret on the empty line under the title. The
# title's save names the window, so the editor surely has the keys after it.
new_note_titled() {
  "$xdotool" key ctrl+n
  "$xdotool" type --delay 20 "$1"
  window_named "$1" >/dev/null || fail "the typed title never became the window's title"
  "$xdotool" key Return
}

# Sets $note to the text of the one note file in the library.
read_the_note_file() {
  local files=("$data"/Library/Notes/*.md)
  [ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] || fail "expected one note file, found: ${files[*]}"
  note=$(cat "${files[0]}")
}

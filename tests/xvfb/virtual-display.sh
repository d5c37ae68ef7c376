# Sourced by the scripts here once they have set $xvfb and $xdotool: skips
# (exit 77) when either is missing, gives a scratch folder $work and kills the
# processes listed in $pids on exit. start_virtual_display WxH starts Xvfb on
# a display it picks itself and exports DISPLAY.
if [ ! -x "$xvfb" ] || [ ! -x "$xdotool" ]; then
  echo "Xvfb or xdotool is not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display() {
  local display fifo="$work/display.$BASHPID" log="$work/xvfb.$BASHPID.log"
  # Xvfb writes the display it chose to the descriptor once it takes clients.
  mkfifo "$fifo"
  "$xvfb" -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$fifo" 2>"$log" &
  pids+=($!)
  read -r -t 20 display <"$fifo" || { echo "Xvfb did not start"; cat "$log"; exit 1; }
  export DISPLAY=":$display"
}

# Sourced by the scripts that run the real program on a display of their own. Makes $work, a
# temporary folder; start_x_session WINDOW-MANAGER [SCREEN], which starts Xvfb (on a free display
# it picks itself) and the window manager and sets DISPLAY and XDG_RUNTIME_DIR; and
# start_accessibility_bus, which gives what runs next a session bus with the accessibility bus on
# it, as a screen reader's desktop session does. Whatever was started (its pid in pids) and $work
# go when the script exits.
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Sets session_bus to the address of a session bus of the script's own. Its daemon is a child of
# the script, so that it goes with it (dbus-run-session's would stay, and with it whatever the bus
# started).
start_session_bus() {
  [ -n "${session_bus:-}" ] && return
  dbus-daemon --session --nofork --print-address=5 5>"$work/bus" >"$work/bus.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/bus" ] && break; sleep 0.05; done
  [ -s "$work/bus" ] || { echo "the session bus did not start"; cat "$work/bus.log"; exit 1; }
  session_bus="$(head -1 "$work/bus")"
}

start_x_session() {
  local wm="$1" screen="${2:-1280x1024x24}"
  Xvfb -displayfd 4 -screen 0 "$screen" -nolisten tcp 4>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -1 "$work/display")"
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  if [ "$wm" = metacity ]; then
    start_session_bus
    DBUS_SESSION_BUS_ADDRESS="$session_bus" metacity --replace --sm-disable >"$work/wm.log" 2>&1 &
  else
    "$wm" >"$work/wm.log" 2>&1 &
  fi
  pids+=($!)
  sleep 1
}

start_accessibility_bus() {
  start_session_bus
  export DBUS_SESSION_BUS_ADDRESS="$session_bus"
  # Asking for its address starts the accessibility bus, as the desktop session does at login.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >"$work/a11y.log" 2>&1 || { echo "the accessibility bus did not start"; cat "$work/a11y.log"; exit 1; }
  # What a screen reader's session turns on; with none running, Qt's bridge stays off.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

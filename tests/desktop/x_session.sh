# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the real program on a display of their own. Makes $work, a
# temporary folder; start_x_session WINDOW-MANAGER [SCREEN], which starts Xvfb (on a free display
# it picks itself) and the window manager, waits until the window manager manages the screen,
# and sets DISPLAY and XDG_RUNTIME_DIR; start_accessibility_bus, which gives what runs next a
# session bus with the accessibility bus on it, as a screen reader's desktop session does; and
# wait_until SECONDS COMMAND..., which runs COMMAND until it succeeds, for at most SECONDS (a
# limit for a machine that never gets there, not a time to wait: a busy machine only takes
# longer). Whatever was started (its pid in pids) and $work go when the script exits.
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_until() {
  local limit="$1" start
  shift
  start="$(date +%s)"
  until "$@"; do
    (($(date +%s) - start < limit)) || return 1
    sleep 0.05
  done
}

# The window manager has taken the screen: it names its check window on the root window
# (EWMH), which both openbox and metacity do once they manage the windows.
window_manager_ready() {
  local check
  check="$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null)" || return 1
  [[ "$check" == *"window id # 0x"* ]] || return 1
  xprop -id "${check##* }" -notype _NET_WM_NAME 2>/dev/null | grep -q '= "'
}

# Sets session_bus to the address of a session bus of the script's own. Its daemon is a child of
# the script, so that it goes with it (dbus-run-session's would stay, and with it whatever the bus
# started).
start_session_bus() {
  [ -n "${session_bus:-}" ] && return
  dbus-daemon --session --nofork --print-address=5 5>"$work/bus" >"$work/bus.log" 2>&1 &
  pids+=($!)
  wait_until 60 test -s "$work/bus" || { echo "the session bus did not start"; cat "$work/bus.log"; exit 1; }
  session_bus="$(head -1 "$work/bus")"
}

start_x_session() {
  local wm="$1" screen="${2:-1280x1024x24}"
  Xvfb -displayfd 4 -screen 0 "$screen" -nolisten tcp 4>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_until 60 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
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
  # A window mapped before the window manager runs is never given the focus.
  wait_until 60 window_manager_ready || {
    echo "the window manager $wm did not take the screen"
    cat "$work/wm.log"
    exit 1
  }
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

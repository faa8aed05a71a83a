# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the real program on a display of their own. Makes $work, a
# temporary folder; start_x_session WINDOW-MANAGER [SCREEN], which starts Xvfb (on a display number
# of its own, never :0), waits until the display answers, starts the window manager and waits
# until it manages the screen, trying again on another display when either fails, and sets
# DISPLAY and XDG_RUNTIME_DIR; start_accessibility_bus, which gives what runs next a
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

# The window manager has taken the screen, or has ended without taking it.
window_manager_ready_or_gone() {
  window_manager_ready || ! kill -0 "$wm_pid" 2>/dev/null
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

# The display numbers tried: a random one well above those a desktop or another tool takes (:0,
# :1, xvfb-run's :99), so that no test meets a server it did not start.
random_display() {
  echo $((1000 + (RANDOM * 32768 + RANDOM) % 29000))
}

# The server is up and takes a connection of its own.
display_answers() {
  kill -0 "$x_pid" 2>/dev/null && xprop -display "$1" -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
}

# Ends the server and the window manager of a try that failed, so that the next try starts anew.
end_try() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}

# One try: Xvfb on display :N (it writes N to descriptor 4 once it takes connections), then the
# window manager once the display answers. Returns non-zero, with what went wrong in
# $work/try.log, when either did not come up.
try_x_session() {
  local wm="$1" screen="$2" number="$3"
  : >"$work/display"
  Xvfb ":$number" -displayfd 4 -screen 0 "$screen" -nolisten tcp 4>"$work/display" >"$work/xvfb.log" 2>&1 &
  x_pid=$!
  pids+=("$x_pid")
  if ! wait_until 120 bash -c "test -s '$work/display' || ! kill -0 $x_pid 2>/dev/null" ||
    ! kill -0 "$x_pid" 2>/dev/null || [ "$(head -1 "$work/display")" != "$number" ]; then
    { echo "Xvfb did not start on :$number"; cat "$work/xvfb.log"; } >"$work/try.log"
    end_try "$x_pid"
    return 1
  fi
  if ! wait_until 120 display_answers ":$number"; then
    { echo "the display :$number did not answer"; cat "$work/xvfb.log"; } >"$work/try.log"
    end_try "$x_pid"
    return 1
  fi
  export DISPLAY=":$number"
  if [ "$wm" = metacity ]; then
    start_session_bus
    DBUS_SESSION_BUS_ADDRESS="$session_bus" metacity --replace --sm-disable >"$work/wm.log" 2>&1 &
  else
    "$wm" >"$work/wm.log" 2>&1 &
  fi
  wm_pid=$!
  pids+=("$wm_pid")
  # A window mapped before the window manager runs is never given the focus.
  if ! wait_until 120 window_manager_ready_or_gone || ! kill -0 "$wm_pid" 2>/dev/null ||
    ! window_manager_ready; then
    { echo "the window manager $wm did not take the screen :$number"; cat "$work/wm.log"; } >"$work/try.log"
    end_try "$wm_pid" "$x_pid"
    unset DISPLAY
    return 1
  fi
}

start_x_session() {
  local wm="$1" screen="${2:-1280x1024x24}" try
  if [ ! -d "$work/runtime" ]; then
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime"
  fi
  # A server or a window manager that fails to come up is tried again on another display.
  for try in 1 2 3 4; do
    try_x_session "$wm" "$screen" "$(random_display)" && return 0
    echo "try $try: $(head -1 "$work/try.log"); trying another display" >&2
  done
  cat "$work/try.log"
  exit 1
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

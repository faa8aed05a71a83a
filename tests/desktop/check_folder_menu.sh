#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The folder's series menu on a real X server under a real window manager: opened by the keys
# (Shift+F10 on 参照) and by the mouse (the right button on the folder), a series chosen, and
# what it set seen in the settings file that 終了 writes.
#   check_folder_menu.sh PROGRAM WINDOW-MANAGER
set -euo pipefail
program="$1"
wm="$2"
for tool in Xvfb xdotool "$wm"; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

source "$(dirname "$0")/x_session.sh"
start_x_session "$wm"

mkdir -p "$work/app" "$work/shots" "$work/locks/run-user" "$work/locks/tmp"
cp "$program" "$work/app/morvent"
export MORVENT_PROBE_LOCK_FOLDER="$work/locks"
for n in 1 2 3 5 6 7 8 9 10 11 12; do : >"$work/shots/beauty.$(printf %04d "$n").exr"; done
for n in 98 99 100 101; do : >"$work/shots/depth_$(printf %03d "$n").exr"; done
: >"$work/shots/thumb.jpg"
unset QT_QPA_PLATFORM

fail() {
  echo "FAIL ($wm): $*"
  exit 1
}

main_is_active() {
  main="$(xdotool search --name '^モルベント Ver\.' 2>/dev/null | head -1 || true)"
  [ -n "$main" ] && [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$main" ]
}
# A popup menu is mapped: a window that the window manager does not manage grows the count.
windows() { xdotool search --onlyvisible --class '.' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(windows)" -gt "$1" ]; }

# Starts the program on the shots folder, opens the menu the way given, takes the series the
# keys name, ends with 終了 and checks the settings it wrote.
run_once() {
  local how="$1" keys="$2" front="$3" start="$4" end="$5" figure="$6"
  printf '[INPUT]\r\nFOLDER=%s/\r\n' "$work/shots" >"$work/app/Morvent.ini"
  LANG=C.UTF-8 "$work/app/morvent" >"$work/app.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  wait_until 120 main_is_active || fail "$how: the main window did not get the keyboard"
  local before
  before="$(windows)"
  if [ "$how" = keys ]; then
    xdotool key shift+F10
  else
    # The folder label stands 59 pixels right of the window's left edge, 6 below its top.
    xdotool mousemove --window "$main" 160 14 click 3
  fi
  wait_until 120 more_windows_than "$before" || fail "$how: the folder menu did not open"
  # shellcheck disable=SC2086
  xdotool key $keys Return
  wait_until 120 main_is_active || fail "$how: the main window did not get the keyboard back"
  # 参照 has the focus again: eight Tabs reach 終了.
  for _ in 1 2 3 4 5 6 7 8; do xdotool key Tab; done
  xdotool key space
  wait_until 120 bash -c "! kill -0 $pid 2>/dev/null" || fail "$how: the program did not end"
  local ini
  ini="$(tr -d '\r' <"$work/app/Morvent.ini" | tr '\n' ' ')"
  for want in "FRONT=$front" "START=$start" "END=$end" "FIGURE=$figure"; do
    case " $ini " in *" $want "*) ;; *) fail "$how: no $want in: $ini" ;; esac
  done
}

# The largest series first: beauty (11 frames), then depth (4).
run_once keys Down beauty. 1 12 4
run_once mouse "Down Down" depth_ 98 101 3
echo "PASS ($wm)"

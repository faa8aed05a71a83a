#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One copy for each user and display: a copy on a second display (a second login, ssh -X) starts
# beside the one on the first; a second copy on the first display is refused, as it always was.
#   check_displays.sh PROGRAM
set -euo pipefail
program="$1"
for tool in Xvfb xdotool openbox; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

source "$(dirname "$0")/x_session.sh"
mkdir -p "$work/app" "$work/locks/run-user" "$work/locks/tmp"
cp "$program" "$work/app/morvent"
# One lock folder of the test's own for every copy, as the user's one folder is.
export MORVENT_PROBE_LOCK_FOLDER="$work/locks"
unset QT_QPA_PLATFORM

fail() {
  echo "FAIL: $*"
  for log in "$work"/app-*.log; do echo "$log:"; cat "$log"; done
  exit 1
}

main_window_on() {
  DISPLAY="$1" xdotool search --name '^モルベント Ver\.' >/dev/null 2>&1
}
box_on() {
  DISPLAY="$1" xdotool search --name '^モルベント$' >/dev/null 2>&1
}

start_x_session openbox
first="$DISPLAY"
start_x_session openbox
second="$DISPLAY"
[ "$first" != "$second" ] || fail "both sessions on $first"

DISPLAY="$first" LANG=C.UTF-8 "$work/app/morvent" >"$work/app-1.log" 2>&1 &
pids+=($!)
wait_until 120 main_window_on "$first" || fail "the first copy did not open its window on $first"

DISPLAY="$second" LANG=C.UTF-8 "$work/app/morvent" >"$work/app-2.log" 2>&1 &
pids+=($!)
wait_until 120 main_window_on "$second" ||
  fail "the copy on the second display $second did not open its window"

# A second copy on the first display: the refusal's box, and no second main window.
DISPLAY="$first" LANG=C.UTF-8 "$work/app/morvent" >"$work/app-3.log" 2>&1 &
third=$!
pids+=("$third")
wait_until 120 box_on "$first" || fail "the second copy on $first showed no refusal"
[ "$(DISPLAY="$first" xdotool search --name '^モルベント Ver\.' 2>/dev/null | wc -l)" -eq 1 ] ||
  fail "two main windows on $first"
DISPLAY="$first" xdotool key Return
wait_until 120 bash -c "! kill -0 $third 2>/dev/null" || fail "the refused copy did not end"
echo "PASS"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program on a real X server (Xvfb) under a real window manager, driven by keys only:
# the main window must have the keyboard, with the focus on 参照, right after start, and again
# after the folder chooser, the version dialog and a warning box close.
#   check_focus.sh PROGRAM WINDOW-MANAGER VERSION
set -euo pipefail
program="$1"
wm="$2"
version="$3"
for tool in Xvfb xdotool "$wm"; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

source "$(dirname "$0")/x_session.sh"
start_x_session "$wm"

mkdir "$work/app"
cp "$program" "$work/app/morvent"
# The program's instance lock in folders of this test's own, not where a running Morvent of
# the user holds it.
mkdir -p "$work/locks/run-user" "$work/locks/tmp"
export MORVENT_PROBE_LOCK_FOLDER="$work/locks"
# START out of range, so Execute shows a warning box; END below it, so the scan is empty.
printf '[INPUT]\r\nSTART=999999999\r\nEND=0\r\n' >"$work/app/Morvent.ini"
unset QT_QPA_PLATFORM
LANG=C.UTF-8 "$work/app/morvent" >"$work/app.log" 2>&1 &
pids+=($!)

fail() {
  echo "FAIL ($wm): $*"
  echo "windows:"; xdotool search --name . getwindowname %@ 2>/dev/null | sed 's/^/  /' || true
  exit 1
}

# What each step waits for, at most; a machine that is only busy gets there sooner.
limit=120

first_window_named() {
  xdotool search --name "$1" 2>/dev/null | head -1 | grep .
}

# Waits until a window of that name exists and prints its id.
window_named() {
  wait_until "$limit" first_window_named "$1" >/dev/null || return 1
  first_window_named "$1"
}

is_active() {
  [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]
}

# Waits until the named window is the active one.
expect_active() {
  local want="$1" what="$2" active
  wait_until "$limit" is_active "$want" && return 0
  active="$(xdotool getactivewindow 2>/dev/null || true)"
  fail "$what: active window is '$(xdotool getwindowname "$active" 2>/dev/null || echo none)'"
}

no_window_named() {
  ! xdotool search --name "$1" >/dev/null 2>&1
}

expect_gone() {
  wait_until "$limit" no_window_named "$1" || fail "window '$1' did not close"
}

main="$(window_named "^モルベント Ver\\.${version//./\\.}\$")" || fail "the main window did not appear"
expect_active "$main" "after start"

# Space on the focused 参照 opens the folder chooser: the focus is on 参照.
xdotool key space
chooser="$(window_named '^フォルダを選択してください。$')" || fail "Space did not open the folder chooser"
expect_active "$chooser" "the folder chooser"
xdotool key Escape
expect_gone '^フォルダを選択してください。$'
expect_active "$main" "after the folder chooser"

# Shift+Tab from 参照 wraps round to バージョン情報.
xdotool key shift+Tab space
dialog="$(window_named 'のバージョン情報$')" || fail "the version dialog did not open"
expect_active "$dialog" "the version dialog"
xdotool key Return
expect_gone 'のバージョン情報$'
expect_active "$main" "after the version dialog"

# Two more Shift+Tab reach 実行: Execute warns about START and puts the focus on it.
xdotool key shift+Tab shift+Tab space
box="$(window_named '^モルベント$')" || fail "the range warning did not appear"
expect_active "$box" "the warning box"
xdotool key Return
expect_gone '^モルベント$'
expect_active "$main" "after the warning box"

# The focus is on START, all its text selected: typed digits replace it. Tab on to 終了 and
# press it; the settings file then holds what was typed.
xdotool type --delay 20 12
for _ in 1 2 3 4 5 6; do xdotool key Tab; done
xdotool key space
program_ended() {
  ! kill -0 "${pids[-1]}" 2>/dev/null
}
wait_until "$limit" program_ended || fail "the program did not end after 終了"
# A sanitizer build checks for leaks as the program ends and says so in its exit status.
status=0
wait "${pids[-1]}" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/app.log")"
grep -q $'^START=12\r$' "$work/app/Morvent.ini" ||
  fail "typed text did not reach START: $(tr -d '\r' <"$work/app/Morvent.ini" | tr '\n' ' ')"
echo "PASS ($wm)"

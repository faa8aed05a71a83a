#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keys on a real X server under a real window manager: Ctrl+A selects all in the number fields
# (what is typed then replaces it), and Escape stops a running scan, whose list then stays as
# it was answered. What the fields took is seen in the settings file that 終了 writes; the list
# through the clipboard (Ctrl+C copies its current name).
#   check_keys.sh PROGRAM WINDOW-MANAGER
set -euo pipefail
program="$1"
wm="$2"
for tool in Xvfb xdotool xclip "$wm"; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

source "$(dirname "$0")/x_session.sh"
start_x_session "$wm"

mkdir -p "$work/app" "$work/empty" "$work/locks/run-user" "$work/locks/tmp"
cp "$program" "$work/app/morvent"
export MORVENT_PROBE_LOCK_FOLDER="$work/locks"
unset QT_QPA_PLATFORM

fail() {
  echo "FAIL ($wm): $*"
  cat "$work/app.log" 2>/dev/null || true
  exit 1
}

main_is_active() {
  main="$(xdotool search --name '^モルベント Ver\.' 2>/dev/null | head -1 || true)"
  [ -n "$main" ] && [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$main" ]
}

start_program() {
  printf '%s' "$1" >"$work/app/Morvent.ini"
  LANG=C.UTF-8 "$work/app/morvent" >"$work/app.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  wait_until 120 main_is_active || fail "the main window did not get the keyboard"
}

# Presses 終了, which the given number of Tabs reach, and checks the settings it wrote.
end_program() {
  local tabs="$1" want ini
  shift
  for ((i = 0; i < tabs; ++i)); do xdotool key Tab; done
  xdotool key space
  wait_until 120 bash -c "! kill -0 $pid 2>/dev/null" ||
    fail "the program did not end; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr "\n" "|")"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/app.log")"
  ini="$(tr -d '\r' <"$work/app/Morvent.ini" | tr '\n' ' ')"
  for want in "$@"; do
    case " $ini " in *" $want "*) ;; *) fail "no $want in: $ini" ;; esac
  done
}

# Ctrl+A in 開始 and 桁数, the cursor at the end and nothing selected before it: typing then
# replaces the text instead of adding to it (512, 46).
start_program $'[INPUT]\r\nFOLDER='"$work/empty/"$'\r\nSTART=5\r\nEND=9\r\nFIGURE=4\r\n'
xdotool key Tab Tab End ctrl+a
xdotool type --delay 20 12
xdotool key Tab Tab End ctrl+a
xdotool type --delay 20 6
# From 桁数: 後, the list, 実行, 終了.
end_program 4 START=12 FIGURE=6

# A scan of 100,000,000 names in an empty folder: every name is missing.
start_program $'[INPUT]\r\nFOLDER='"$work/empty/"$'\r\nFRONT=n_\r\nSTART=0\r\nEND=99999999\r\nFIGURE=8\r\nREAR=.x\r\n'
# Seven Tabs from 参照 reach 実行; Shift+Tab goes back to the list.
for _ in 1 2 3 4 5 6 7; do xdotool key Tab; done
xdotool key space shift+Tab
# The list's last name, as Ctrl+C copies it. The clipboard is emptied first and read once the
# program has taken it, so that what is read is this copy, never the one before it (on a busy
# machine the keys may take long to arrive; a copy that has not come within 15 s is asked for
# again). The xclip that empties it stays to serve the empty text until the program takes the
# clipboard, which it does not while the list is empty: it must not hold this script's output,
# or the command substitution that reads it waits for it forever. An owner that never answers
# ends xclip -o at its time limit.
clipboard() { timeout 30 xclip -o -selection clipboard 2>/dev/null || true; }
copied() { [ -n "$(clipboard)" ]; }
last_listed() {
  printf '' | xclip -i -selection clipboard >/dev/null 2>&1 || true
  xdotool key End ctrl+c
  wait_until 15 copied && clipboard
}
listing() { [ -n "$(last_listed)" ]; }
wait_until 300 listing || fail "the scan listed nothing"
# What the clipboard says once two copies in a row agree.
settled() {
  local a b
  a="$(last_listed)"
  b="$(last_listed)"
  [ -n "$a" ] && [ "$a" = "$b" ] && printf '%s' "$a" >"$work/last"
}
xdotool key Escape
wait_until 300 settled || fail "the list did not stop after Escape"
stopped="$(cat "$work/last")"
[[ "$stopped" =~ ^n_[0-9]{8}\.x$ ]] || fail "the list's last name is '$stopped'"
[ "$stopped" != n_99999999.x ] || fail "the scan ran to its end"
# The version dialog opened and closed: a scan still running would have listed more meanwhile.
# Return goes to the dialog only once the window manager has given it the keyboard: a key
# pressed while the dialog is mapped but not yet focused reaches the main window instead, and
# the dialog then waits forever. A Return that still finds the dialog active is pressed again.
xdotool key Tab Tab Tab space
dialog_is_active() {
  local dialog
  dialog="$(xdotool search --name 'のバージョン情報$' 2>/dev/null | head -1 || true)"
  [ -n "$dialog" ] && [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$dialog" ]
}
wait_until 120 dialog_is_active || fail "the version dialog did not open and take the keyboard"
dialog_closed() {
  if dialog_is_active; then
    xdotool key Return
    wait_until 5 main_is_active
  else
    main_is_active
  fi
}
wait_until 120 dialog_closed || fail "the main window did not get the keyboard back"
# The focus is back on バージョン情報: seven Tabs round to the list.
for _ in 1 2 3 4 5 6 7; do xdotool key Tab; done
wait_until 300 settled || fail "the list did not settle after the version dialog"
after="$(cat "$work/last")"
[ "$after" = "$stopped" ] || fail "the list went on after Escape: '$stopped', then '$after'"
# From the list: 実行, 終了.
end_program 2 START=0 END=99999999
echo "PASS ($wm)"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's screenshots from the real program: the main window after a scan (with the
# count), the same with the result list's context menu open, the version dialog, and the folder's
# series menu, with a series the fields cannot hold. The
# program runs on Xvfb under openbox, driven by xdotool, captured with ImageMagick's import
# (installed here if missing).
#   docs/screenshots.sh PROGRAM
set -euo pipefail
program="$(realpath "$1")"
cd "$(dirname "$0")"
if ! command -v import >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y -qq --no-install-recommends imagemagick
fi
source ../tests/desktop/x_session.sh
start_x_session openbox 1024x640x24

mkdir -p "$work/app" "$work/スキャン"
cp "$program" "$work/app/morvent"
for n in $(seq 0 40); do
  case $n in 5 | 17 | 18 | 19 | 20 | 33) ;; *) : >"$work/スキャン/scan_$(printf %04d "$n").jpg" ;; esac
done
# Beside the scan, the series of the folder's menu.
for n in $(seq 1 240); do
  : >"$work/スキャン/depth.$(printf %04d "$n").exr"
  [ "$n" = 117 ] || : >"$work/スキャン/beauty.$(printf %04d "$n").exr"
done
for n in $(seq 1001 1100); do : >"$work/スキャン/plate.$n.dpx"; done
for n in $(seq -10 10); do
  if [ "$n" -lt 0 ]; then : >"$work/スキャン/cache.-$(printf %03d "${n#-}").bgeo"; else : >"$work/スキャン/cache.$(printf %03d "$n").bgeo"; fi
done
printf '[INPUT]\r\nFOLDER=%s/\r\nFRONT=scan_\r\nSTART=0\r\nEND=40\r\nFIGURE=4\r\nREAR=.jpg\r\n' \
  "$work/スキャン" >"$work/app/Morvent.ini"
unset QT_QPA_PLATFORM
LANG=C.UTF-8 "$work/app/morvent" >/dev/null 2>&1 &
pids+=($!)

window_named() { xdotool search --name "$1" 2>/dev/null | head -1 | grep .; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]; }
# A window with the frame the window manager gives it.
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "$((WIDTH + 24))x$((HEIGHT + 52))+$((X - 12))+$((Y - 42))" "$work/shot.png"
  cp "$work/shot.png" "$2"
  echo "wrote docs/$2"
}

wait_until 30 window_named '^モルベント Ver' >/dev/null
main="$(window_named '^モルベント Ver')"
wait_until 30 is_active "$main"
# Shift+Tab three times from 参照 reaches 実行; the scan of 41 names ends at once.
xdotool key shift+Tab shift+Tab shift+Tab space
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$main")"
# The second listed name selected, the pointer out of the way.
xdotool mousemove $((X + 440)) $((Y + 50)) click 1 mousemove $((X + 300)) $((Y + 300))
sleep 0.3
shot "$main" main-window.png
xdotool mousemove $((X + 440)) $((Y + 50)) click 3
sleep 0.5
shot "$main" results-menu.png
xdotool key Escape
# バージョン情報, the third button.
xdotool mousemove $((X + 462)) $((Y + 254)) click 1
wait_until 30 window_named 'のバージョン情報$' >/dev/null
dialog="$(window_named 'のバージョン情報$')"
wait_until 30 is_active "$dialog"
sleep 0.3
shot "$dialog" version-dialog.png
xdotool key Return
# The folder's series menu: a right click on the folder (xdotool's Y stands 20 below the client's
# top under openbox, as the clicks above take it).
wait_until 30 is_active "$main"
xdotool mousemove $((X + 199)) $((Y - 6)) click 3
sleep 0.6
shot "$main" folder-menu.png
xdotool key Escape

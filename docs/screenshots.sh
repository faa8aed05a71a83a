#!/usr/bin/env bash
# Makes the README's screenshot of the main window after a scan, with the result list's context
# menu open: the real program on Xvfb under openbox, driven by xdotool, captured with
# ImageMagick's import (installed here if missing).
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
printf '[INPUT]\r\nFOLDER=%s/\r\nFRONT=scan_\r\nSTART=0\r\nEND=40\r\nFIGURE=4\r\nREAR=.jpg\r\n' \
  "$work/スキャン" >"$work/app/Morvent.ini"
unset QT_QPA_PLATFORM
LANG=C.UTF-8 "$work/app/morvent" >/dev/null 2>&1 &
pids+=($!)
main=""
for _ in $(seq 100); do
  main="$(xdotool search --name '^モルベント Ver' 2>/dev/null | head -1 || true)"
  [ -n "$main" ] && break
  sleep 0.05
done
sleep 0.5
# Shift+Tab three times from 参照 reaches 実行.
xdotool key shift+Tab shift+Tab shift+Tab space
sleep 0.5
# The context menu on the second listed name.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 440)) $((Y + 50)) click 1 click 3
sleep 0.5
import -window root -crop "$((WIDTH + 24))x$((HEIGHT + 52))+$((X - 12))+$((Y - 42))" "$work/shot.png"
cp "$work/shot.png" results-menu.png
echo "wrote docs/results-menu.png"

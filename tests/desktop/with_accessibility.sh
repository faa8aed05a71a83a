#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test suite as a screen reader's user runs the program: on an X display of its own (Xvfb
# and openbox) with the accessibility bus and Qt's accessibility bridge on. A test that skips
# here fails: the display is there to run it.
#   with_accessibility.sh SUITE [TEST-FUNCTION...]
set -euo pipefail
for tool in Xvfb openbox dbus-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

source "$(dirname "$0")/x_session.sh"
start_x_session openbox
start_accessibility_bus
unset QT_QPA_PLATFORM

status=0
"$@" >"$work/suite.log" 2>&1 || status=$?
cat "$work/suite.log"
if grep -q '^SKIP ' "$work/suite.log"; then
  echo "FAIL: a test skipped on a display with the accessibility bridge"
  exit 1
fi
exit "$status"

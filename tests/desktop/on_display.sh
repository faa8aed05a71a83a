#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test suite on an X display of its own (Xvfb and openbox), for what the offscreen
# platform lacks, such as the mouse's selection. A test that skips here fails: the display is
# there to run it.
#   on_display.sh SUITE [TEST-FUNCTION...]
set -euo pipefail
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh"; exit 1; }
done

source "$(dirname "$0")/x_session.sh"
start_x_session openbox
unset QT_QPA_PLATFORM

status=0
"$@" >"$work/suite.log" 2>&1 || status=$?
cat "$work/suite.log"
if grep -q '^SKIP ' "$work/suite.log"; then
  echo "FAIL: a test skipped on a real display"
  exit 1
fi
exit "$status"

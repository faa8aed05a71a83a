#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up the machine, builds Morvent and morvent-scan and starts the window. The programs have
# a build folder of their own (build-run/), so this and the test command never undo each other's
# configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
# Said before anything is installed or built, not after the build.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Morvent needs a graphical desktop: no DISPLAY or WAYLAND_DISPLAY is set." >&2
  exit 1
fi
scripts/setup.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DMORVENT_TESTS=OFF -DMORVENT_BENCH=OFF
cmake --build build-run -j"$(nproc)" --target morvent morvent-scan
exec build-run/morvent

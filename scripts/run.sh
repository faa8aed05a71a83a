#!/usr/bin/env bash
# Sets up the machine, builds Morvent and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMORVENT_TESTS=OFF -DMORVENT_BENCH=OFF
cmake --build build -j"$(nproc)" --target morvent
exec build/morvent

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up the machine (with what only the benchmarks need), builds the benchmarks in the test
# command's build folder (with the same settings, so neither rebuilds the other's work) and runs
# them; arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-bench.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVENT_TESTS=ON -DMORVENT_BENCH=ON \
  -DMORVENT_WERROR=ON
cmake --build build -j"$(nproc)" --target bench_scan bench_cli
exec build/bench/bench_scan "$@"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs CI (.ci/run) from a clean clone of the committed HEAD on a small, busy machine: on two
# CPUs only, with a CPU hog on each of them for the whole run. The test suite must pass so, on
# any machine; this is how to see that it does.
#   scripts/loaded-ci.sh [RUNS] [CPUS]
# RUNS (default 1) runs one after the other, each in a clone of its own that goes when it ends;
# CPUS (default 0,1) is the CPU list the run and its hogs share. Each run's log is kept in
# loaded-ci-CPUS-N.log beside the repository's build folders, and the time of each is printed;
# runs on other CPUs may go on at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-1}"
cpus="${2:-0,1}"
scripts/setup.sh
command -v stress-ng >/dev/null || { echo "missing stress-ng: run scripts/setup.sh"; exit 1; }
hogs="$(tr ',' '\n' <<<"$cpus" | grep -c .)"
repo="$PWD"
clone="$(mktemp -d)"
hog=""
finish() {
  [ -z "$hog" ] || kill "$hog" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$clone"
}
trap finish EXIT

taskset -c "$cpus" stress-ng --cpu "$hogs" --quiet &
hog=$!
status=0
for ((run = 1; run <= runs; ++run)); do
  rm -rf "$clone/repo"
  git clone -q "$repo" "$clone/repo"
  log="$repo/loaded-ci-${cpus//,/-}-$run.log"
  started="$SECONDS"
  if (cd "$clone/repo" && taskset -c "$cpus" .ci/run) >"$log" 2>&1; then
    echo "run $run on CPUs $cpus with $hogs hogs: passed in $((SECONDS - started)) s ($log)"
  else
    status=1
    echo "run $run on CPUs $cpus with $hogs hogs: FAILED after $((SECONDS - started)) s ($log)"
    grep -E "Failed|FAIL|\\*\\*\\*" "$log" | head -20 || true
  fi
done
exit "$status"

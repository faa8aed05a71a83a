#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The inner loop: how long a build of the dev preset takes after one source of the engine
# changes (its object, its library and whatever relinks), against the floor, a build with
# nothing to do (the build tool reading its graph and the globs checked), each run in turn;
# the medians must stay under the target.
#   bench/bench_rebuild.sh [-p PRESET] [-j JOBS] [-n RUNS] [-t SECONDS] [SOURCE...]
# PRESET: dev by default; JOBS: what the build is given (by default, what the preset and the build
# tool choose); RUNS: 3 of each by default; SECONDS: 10 by default; SOURCE: the files touched in
# turn, src/core/frame_set.cpp and src/core/series_scan.cpp by default (those that exist).
# Run it under taskset to give it the CPUs a build would have. The build folder is brought up to
# date first; each source gets its own modification time back, so nothing is left to rebuild.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev
jobs=()
runs=3
target=10
while getopts p:j:n:t: option; do
  case $option in
    p) preset=$OPTARG ;;
    j) jobs=(-j "$OPTARG") ;;
    n) runs=$OPTARG ;;
    t) target=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
sources=("$@")
if ((${#sources[@]} == 0)); then
  for source in src/engine/frame_set.cpp src/core/frame_set.cpp src/engine/series_scan.cpp \
    src/core/series_scan.cpp; do
    if [ -f "$source" ]; then sources+=("$source"); fi
  done
fi
((${#sources[@]})) || { echo "no source to touch: name one"; exit 2; }
for source in "${sources[@]}"; do
  [ -f "$source" ] || { echo "no $source"; exit 2; }
done

# Every source gets its modification time back, however the script ends.
declare -A mtimes
for source in "${sources[@]}"; do mtimes[$source]="$(stat -c %y "$source")"; done
restore() {
  for source in "${sources[@]}"; do touch -d "${mtimes[$source]}" "$source"; done
}
trap restore EXIT

build() { cmake --build --preset "$preset" "${jobs[@]}" >/dev/null; }
# seconds COMMAND...: how long COMMAND takes, in seconds.
seconds() {
  local start="$EPOCHREALTIME"
  "$@"
  echo "$EPOCHREALTIME $start" | awk '{ printf "%.2f", $1 - $2 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [ ! -f "build-$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
echo "bringing build-$preset up to date"
build

floors=()
rebuilds=()
for ((run = 0; run < runs; ++run)); do
  floors+=("$(seconds build)")
  source="${sources[run % ${#sources[@]}]}"
  touch "$source"
  rebuilds+=("$(seconds build)")
  echo "run $((run + 1)): nothing to do ${floors[-1]} s, after touching $source ${rebuilds[-1]} s"
done
floor="$(median "${floors[@]}")"
rebuild="$(median "${rebuilds[@]}")"
echo "median: nothing to do $floor s, one source $rebuild s (target: under $target s)"
if awk -v r="$rebuild" -v t="$target" 'BEGIN { exit !(r >= t) }'; then
  echo "FAIL: a rebuild after one source takes $rebuild s"
  exit 1
fi
echo "ok"
